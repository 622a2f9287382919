#include <gtest/gtest.h>

#include "mac/share_attempts.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What a caller re-mounting a remembered share does: try only when no failure waits, note the outcome.
struct RemountCaller {
  std::string mount_path;
  int mounts = 0;
  bool share_answers = false;

  void check(std::chrono::steady_clock::time_point now) {
    if (mount_attempt_waiting(mount_path, now)) return;
    ++mounts;
    note_mount_attempt(mount_path, !share_answers, now);
  }
};

TEST(ShareAttempts, AFailedShareIsTriedOnceInItsWaitingWindow) {
  const auto start = std::chrono::steady_clock::time_point{} + seconds(1000);
  struct WindowCase {
    std::vector<milliseconds> checks;  // after the first failed attempt at `start`
    int mounts;                        // including the first
  };
  const WindowCase cases[] = {
      {{}, 1},
      {{milliseconds(1), seconds(1), seconds(60), milliseconds(119'999)}, 1},
      {{seconds(120)}, 2},
      {{seconds(30), seconds(120), seconds(121), seconds(239)}, 2},
      {{seconds(120), seconds(240)}, 3},
  };
  int share = 0;
  for (const auto& c : cases) {
    RemountCaller caller{"/Volumes/Share " + std::to_string(++share)};
    caller.check(start);
    for (milliseconds after : c.checks) caller.check(start + after);
    EXPECT_EQ(caller.mounts, c.mounts) << caller.mount_path;
  }
}

TEST(ShareAttempts, ASuccessClearsTheRecordAndSharesWaitApart) {
  const auto start = std::chrono::steady_clock::time_point{} + seconds(5000);
  note_mount_attempt("/Volumes/A", true, start);
  note_mount_attempt("/Volumes/B", true, start);
  note_mount_attempt("/Volumes/A", false, start + seconds(1));
  EXPECT_FALSE(mount_attempt_waiting("/Volumes/A", start + seconds(2)));
  EXPECT_FALSE(seconds_since_failed_mount("/Volumes/A", start + seconds(2)).has_value());
  EXPECT_TRUE(mount_attempt_waiting("/Volumes/B", start + seconds(2)));
  EXPECT_EQ(seconds_since_failed_mount("/Volumes/B", start + milliseconds(2999)), 2);
  EXPECT_FALSE(mount_attempt_waiting("/Volumes/B/inside", start + seconds(2)));
}

}  // namespace
}  // namespace qv
