// A system that cannot start another thread: the backup ends with its sentence for an unexpected
// problem and a failed run, a search is refused with one sentence, and the process goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/history.h"
#include "app/settings.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/worker_starts.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoThread = "The backup stopped because of an unexpected problem (Resource temporarily unavailable).";

class ThreadStarts : public ::testing::Test {
 protected:
  ThreadStarts() {
    Settings settings;
    settings.mode = "pick";
    settings.extra = {(dir_ / "Documents").string()};
    settings.dest = Dest{(dir_ / "Volumes/Stick").string(), "removable", "Stick", "Quorvale Backup"};
    fs::create_directories(dir_ / "Volumes/Stick");
    EXPECT_EQ(write_settings(settings), std::nullopt);
  }

  Job backup() {
    EXPECT_TRUE(commands_.call("start_backup").ok);
    return wait_for_job_end(commands_.state().job).value_or(Job{});
  }

  TestHome home_;
  TempFolder dir_{"qv-threads"};
  ScopedEnv volumes_{"QV_VOLUMES_DIR", (dir_ / "Volumes").string()};
  PlainFolderDrives drives_;
  CommandHarness commands_;
};

TEST_F(ThreadStarts, TheScanTheCopyAndTheSearchEndWithASentence) {
  // Two folders near the top: the scan walks them itself and the copy wants a thread for each.
  write_test_file(dir_ / "Documents/x/one.txt", "1");
  write_test_file(dir_ / "Documents/y/two.txt", "2");
  for (int allowed : {0, 1}) {
    LimitedWorkerStarts starts(allowed);
    Job job = backup();
    EXPECT_EQ(job.error, kNoThread) << allowed;
    EXPECT_EQ(starts.refused(), 1);
    EXPECT_FALSE(load_history().front().ok);
  }

  // Folders deep enough that the scan splits its walk among threads.
  write_test_file(dir_ / "Documents/a/b/c/d/deep.txt", "deep");
  {
    LimitedWorkerStarts starts(0);
    EXPECT_EQ(backup().error, kNoThread);
    EXPECT_EQ(starts.refused(), 1);
  }
  Job job = backup();
  ASSERT_EQ(job.error, std::nullopt);

  {
    LimitedWorkerStarts starts(0);
    const CommandReply refused = commands_.call("find_files", {{"query", "deep"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.refusal().find("Resource temporarily unavailable"), std::string::npos) << refused.value;
    EXPECT_EQ(starts.refused(), 1);
  }
  const CommandReply found = commands_.call("find_files", {{"query", "deep"}});
  ASSERT_TRUE(found.ok) << found.value;
  EXPECT_NE(found.value.dump().find("deep.txt"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
