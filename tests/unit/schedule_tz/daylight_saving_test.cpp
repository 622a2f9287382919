// The slot rules across New York's daylight-saving changes in 2026:
// 8 March 02:00 EST jumps to 03:00 EDT; 1 November 02:00 EDT falls back to 01:00 EST.
#include <gtest/gtest.h>

#include "fakes/reading/time_zone.h"
#include "schedule/schedule_rules.h"

namespace qv {
namespace {

const auto* const new_york = ::testing::AddGlobalTestEnvironment(new test::TimeZoneEnvironment("America/New_York"));

// Unix seconds of a UTC time, so the expectations do not lean on the code under test.
int64_t utc(int year, int month, int day, int hour, int minute) {
  return days_from_civil({year, month, day}) * 86400 + hour * 3600 + minute * 60;
}

Settings daily_at(int hour, int minute) {
  Settings schedule;
  schedule.freq = "daily";
  schedule.at_min = static_cast<uint32_t>(hour * 60 + minute);
  return schedule;
}

TEST(DaylightSaving, SkippedTimeIsTakenOneHourLater) {
  // 02:30 does not exist on 8 March; the slot is 03:30 EDT (07:30 UTC).
  EXPECT_EQ(local_slot_time({2026, 3, 8}, 2 * 3600 + 30 * 60), utc(2026, 3, 8, 7, 30));
  // 01:30 happens twice on 1 November; the earlier one is 01:30 EDT (05:30 UTC).
  EXPECT_EQ(local_slot_time({2026, 11, 1}, 1 * 3600 + 30 * 60), utc(2026, 11, 1, 5, 30));
  // An ordinary winter time.
  EXPECT_EQ(local_slot_time({2026, 12, 15}, 20 * 3600), utc(2026, 12, 16, 1, 0));
}

TEST(DaylightSaving, GapAndOverlapStartOneBackupEach) {
  const Settings gap = daily_at(2, 30);
  const Settings overlap = daily_at(1, 30);
  const int64_t before_gap_run = utc(2026, 3, 7, 7, 35);       // 7 March 02:35 EST
  const int64_t before_overlap_run = utc(2026, 10, 31, 5, 35);  // 31 October 01:35 EDT
  struct Case {
    const char* what;
    const Settings& schedule;
    int64_t now, t_ok;
    bool due;
    std::optional<int64_t> slot;
  };
  const Case cases[] = {
      {"03:10 EDT: the skipped 02:30 is still ahead", gap, utc(2026, 3, 8, 7, 10), before_gap_run, false,
       utc(2026, 3, 7, 7, 30)},
      {"03:30 EDT: due", gap, utc(2026, 3, 8, 7, 30), before_gap_run, true, utc(2026, 3, 8, 7, 30)},
      {"03:40 EDT after the 03:30 run: not again", gap, utc(2026, 3, 8, 8, 10), utc(2026, 3, 8, 7, 31), false,
       utc(2026, 3, 8, 7, 30)},
      {"01:40 EDT: due", overlap, utc(2026, 11, 1, 5, 40), before_overlap_run, true, utc(2026, 11, 1, 5, 30)},
      {"01:40 EST after the EDT run: not again", overlap, utc(2026, 11, 1, 6, 40), utc(2026, 11, 1, 5, 41), false,
       std::nullopt},
      {"01:20 EST, missed the first 01:30: waits for the wall clock", overlap, utc(2026, 11, 1, 6, 20),
       before_overlap_run, false, utc(2026, 10, 31, 5, 30)},
  };
  for (const Case& c : cases) {
    const BackupDecision decision = decide_backup(c.schedule, c.now, {c.t_ok, c.t_ok});
    EXPECT_EQ(decision.due, c.due) << c.what;
    if (c.slot) {
      EXPECT_EQ(decision.slot, c.slot) << c.what;
    }
  }
}

TEST(DaylightSaving, HourlyStepsAndNextSlotAcrossTheChange) {
  Settings every2;
  every2.freq = "hourly";
  every2.every_hours = 2;
  // 03:10 EDT on 8 March: the step began at 02:00, which is taken as 03:00 EDT.
  EXPECT_EQ(latest_slot(every2, utc(2026, 3, 8, 7, 10)), utc(2026, 3, 8, 7, 0));
  // The next daily slot after a winter evening is the shifted 03:30 EDT.
  EXPECT_EQ(next_slot(daily_at(2, 30), utc(2026, 3, 8, 2, 0)), utc(2026, 3, 8, 7, 30));
  // Past the overlap the next 01:30 is on 2 November, EST.
  EXPECT_EQ(next_slot(daily_at(1, 30), utc(2026, 11, 1, 5, 45)), utc(2026, 11, 2, 6, 30));
}

}  // namespace
}  // namespace qv
