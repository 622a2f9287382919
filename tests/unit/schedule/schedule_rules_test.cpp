/*
 * Checks the planning rules from a single day up to a decision: whether a date is scheduled,
 * whether a backup is due now and for which slot, and when the next slot comes. Each test builds
 * Settings with with_freq, adjusts a few fields and walks a table whose row names are printed on
 * failure. Expected times come from at, which reads local time, so the whole binary runs in the
 * fixed UTC zone registered below.
 */
#include "schedule/schedule_rules.h"

#include <gtest/gtest.h>

#include "common/local_time.h"
#include "fakes/reading/time_zone.h"

namespace qv {
namespace {

// The day and slot rules in a zone without daylight saving; the changes are tested in unit_schedule_tz.
const auto* const utc_zone = ::testing::AddGlobalTestEnvironment(new test::TimeZoneEnvironment("UTC0"));

// The result is dereferenced without a check, so pass only real dates and times. Call it from test
// bodies, which run after the global environment has been set up.
int64_t at(int year, int month, int day, int hour, int minute) { return *from_local(year, month, day, hour, minute); }

// Fields other than freq keep their defaults, and the tests lean on one of them: the default time
// of day is 20:00, which is why many expected slots fall at that hour.
Settings with_freq(std::string freq) {
  Settings schedule;
  schedule.freq = std::move(freq);
  return schedule;
}

TEST(SettingsdDay, FollowsEachFrequency) {
  Settings weekly = with_freq("weekly");
  // Weekdays count from Sunday as 0, so this is Monday and Wednesday; 14 December 2026 is a Monday
  // and passes, the 15th does not.
  weekly.days = {1, 3};
  Settings no_days = with_freq("weekly");
  no_days.days = {};
  Settings day31 = with_freq("monthly");
  // A day past the end of the month falls back to the month's last day: 31 gives 30 April, and 29
  // February in 2028.
  day31.month_day = 31;
  Settings day0 = with_freq("monthly");
  // Zero also selects the last day, so in February 2027 the 28th matches and the 27th does not.
  day0.month_day = 0;
  Settings last_monday = with_freq("monthly");
  // In "nth" mode the weekday and its position choose the day instead of month_day. Position 5
  // means the last one: November 2026 has Mondays on the 2nd, 9th, 16th, 23rd and 30th, and only
  // the 30th passes.
  last_monday.month_mode = "nth";
  last_monday.month_nth = 5;
  last_monday.month_wday = 1;
  // Copied from last_monday, so it keeps the mode and the Monday; position 0 then behaves as 1 and
  // picks 2 November, not the 9th.
  Settings nth0 = last_monday;
  nth0.month_nth = 0;
  Settings second_friday = last_monday;
  second_friday.month_nth = 2;
  second_friday.month_wday = 5;
  Settings dates = with_freq("dates");
  dates.dates = {"2026-12-15"};

  struct Case {
    const char* what;
    // Held by reference, so rows can share one schedule; the Settings are locals declared before
    // the table and outlive it.
    const Settings& schedule;
    CalendarDate date;
    bool scheduled;
  };
  const Settings daily = with_freq("daily"), hourly = with_freq("hourly"), plugged = with_freq("plugged"),
                 manual = with_freq("manual"), other = with_freq("sometimes");
  const Case cases[] = {
      {"daily", daily, {2026, 12, 15}, true},
      {"weekly on Monday", weekly, {2026, 12, 14}, true},
      {"weekly on Tuesday", weekly, {2026, 12, 15}, false},
      {"weekly without days", no_days, {2026, 12, 14}, false},
      {"day 31 in April is the 30th", day31, {2026, 4, 30}, true},
      {"day 31 in April, the 29th", day31, {2026, 4, 29}, false},
      {"day 31 in a leap February", day31, {2028, 2, 29}, true},
      {"day 31 in December", day31, {2026, 12, 31}, true},
      {"day 0 is the last day", day0, {2027, 2, 28}, true},
      {"day 0, not the last day", day0, {2027, 2, 27}, false},
      {"last Monday", last_monday, {2026, 11, 30}, true},
      {"a Monday, not the last", last_monday, {2026, 11, 23}, false},
      {"last Monday, other weekday", last_monday, {2026, 11, 29}, false},
      {"nth 0 counts as the first", nth0, {2026, 11, 2}, true},
      {"nth 0, second Monday", nth0, {2026, 11, 9}, false},
      {"second Friday", second_friday, {2026, 12, 11}, true},
      {"first Friday is not the second", second_friday, {2026, 12, 4}, false},
      {"a listed date", dates, {2026, 12, 15}, true},
      {"an unlisted date", dates, {2026, 12, 16}, false},
      {"hourly has no days", hourly, {2026, 12, 15}, false},
      {"plugged has no days", plugged, {2026, 12, 15}, false},
      {"manual has no days", manual, {2026, 12, 15}, false},
      {"unknown frequency", other, {2026, 12, 15}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_scheduled_day(c.schedule, c.date), c.scheduled) << c.what;
}

// A backup is due when a slot has passed since the last good run and the last try, good or failed,
// is at least 30 minutes old. The slot is reported even when nothing is due, so a row can expect
// false together with a time.
TEST(BackupDue, DecidesFromSlotAndRuns) {
  Settings daily = with_freq("daily");  // 20:00
  Settings late = with_freq("daily");
  // 1500 minutes would be 25:00; the time is capped at 23:59.
  late.at_min = 1500;
  Settings every6 = with_freq("hourly");
  // Hourly steps are counted from midnight, here 0:00, 6:00, 12:00 and 18:00. At 14:10 the slot is
  // 12:00, so a good run at 12:30 covers it and one at 11:00 does not.
  every6.every_hours = 6;
  Settings every0 = with_freq("hourly");
  // The step is kept between 1 and 24 hours: 0 gives the slot at 14:00 for 14:10, and 30 gives
  // midnight.
  every0.every_hours = 0;
  Settings every30 = with_freq("hourly");
  every30.every_hours = 30;
  Settings monthly31 = with_freq("monthly");
  monthly31.month_day = 31;
  monthly31.at_min = 9 * 60;
  Settings last_monday = with_freq("monthly");
  last_monday.month_mode = "nth";
  last_monday.month_nth = 5;
  last_monday.month_wday = 1;
  last_monday.at_min = 9 * 60;
  Settings no_days = with_freq("weekly");
  no_days.days = {};
  Settings old_dates = with_freq("dates");
  old_dates.dates = {"2025-01-01", "2024-06-30"};
  Settings recent_date = with_freq("dates");
  // The later date is still ahead and must not be picked; the earlier one is two weeks old and
  // stays due because no run has covered it.
  recent_date.dates = {"2026-12-01", "2027-01-05"};
  const Settings plugged = with_freq("plugged"), manual = with_freq("manual"), other = with_freq("sometimes");
  // Mon, Wed, Fri at 20:00, last changed on Thu, Dec 17 at 10:00: Wednesday's time is still owed.
  Settings made_thursday = with_freq("weekly");
  // Monday's run at 20:10 covers Monday only. The plan change on Thursday must not wipe out
  // Wednesday's 20:00 slot, so at noon on Thursday that slot is due.
  made_thursday.days = {1, 3, 5};
  made_thursday.plan_since = at(2026, 12, 17, 10, 0);

  struct Case {
    const char* what;
    const Settings& schedule;
    // t_last is the latest run whatever its result, t_ok the latest good one; 0 means there has
    // been none.
    int64_t now, t_last, t_ok;
    bool due;
    std::optional<int64_t> slot;
  };
  const int64_t evening = at(2026, 12, 15, 20, 5);
  const int64_t yesterday_run = at(2026, 12, 14, 20, 10);
  // Five past midnight lies after the 23:59 slot of the 14th and before that of the 15th, so the
  // same run covers the slot at 23:58 and leaves a new one due a minute later.
  const int64_t after_midnight = at(2026, 12, 15, 0, 5);
  // The failed-run rows put the try at 19:55 and move the clock: 1799 seconds after it the backup
  // still waits, at 1800 it starts. Plugged plans have no slot and go by the age of the last good
  // run instead: exactly 20 hours is not yet enough, 21 hours is, unless a recent try holds it.
  const Case cases[] = {
      {"daily, slot passed", daily, evening, yesterday_run, yesterday_run, true, at(2026, 12, 15, 20, 0)},
      {"daily, before the slot", daily, at(2026, 12, 15, 19, 59), yesterday_run, yesterday_run, false,
       at(2026, 12, 14, 20, 0)},
      {"daily, exactly at the slot", daily, at(2026, 12, 15, 20, 0), yesterday_run, yesterday_run, true,
       at(2026, 12, 15, 20, 0)},
      {"daily, done after the slot", daily, evening, at(2026, 12, 15, 20, 1), at(2026, 12, 15, 20, 1), false,
       at(2026, 12, 15, 20, 0)},
      {"failed run 10 minutes ago", daily, evening, evening - 600, yesterday_run, false, at(2026, 12, 15, 20, 0)},
      {"failed run 29:59 ago", daily, evening + 1199, evening - 600, yesterday_run, false, at(2026, 12, 15, 20, 0)},
      {"failed run 30 minutes ago", daily, evening + 1200, evening - 600, yesterday_run, true,
       at(2026, 12, 15, 20, 0)},
      {"empty history", daily, evening, 0, 0, true, at(2026, 12, 15, 20, 0)},
      {"at_min above 23:59, 23:58", late, at(2026, 12, 15, 23, 58), after_midnight, after_midnight, false,
       at(2026, 12, 14, 23, 59)},
      {"at_min above 23:59, 23:59", late, at(2026, 12, 15, 23, 59), after_midnight, after_midnight, true,
       at(2026, 12, 15, 23, 59)},
      {"every 6 hours, good run 12:30", every6, at(2026, 12, 15, 14, 10), at(2026, 12, 15, 12, 30),
       at(2026, 12, 15, 12, 30), false, at(2026, 12, 15, 12, 0)},
      {"every 6 hours, none since 11:00", every6, at(2026, 12, 15, 14, 10), at(2026, 12, 15, 11, 0),
       at(2026, 12, 15, 11, 0), true, at(2026, 12, 15, 12, 0)},
      {"every 0 hours counts as 1", every0, at(2026, 12, 15, 14, 10), 0, 0, true, at(2026, 12, 15, 14, 0)},
      {"every 30 hours counts as 24", every30, at(2026, 12, 15, 14, 10), 0, 0, true, at(2026, 12, 15, 0, 0)},
      {"day 31 in April", monthly31, at(2026, 4, 30, 9, 0), at(2026, 3, 31, 9, 5), at(2026, 3, 31, 9, 5), true,
       at(2026, 4, 30, 9, 0)},
      {"day 31, May 1 looks back to April 30", monthly31, at(2026, 5, 1, 8, 0), at(2026, 4, 30, 9, 5),
       at(2026, 4, 30, 9, 5), false, at(2026, 4, 30, 9, 0)},
      {"last Monday of November", last_monday, at(2026, 12, 10, 12, 0), at(2026, 11, 20, 9, 0),
       at(2026, 11, 20, 9, 0), true, at(2026, 11, 30, 9, 0)},
      {"weekly without days", no_days, evening, 0, 0, false, std::nullopt},
      {"dates older than 400 days", old_dates, evening, 0, 0, false, std::nullopt},
      {"a recent date", recent_date, evening, 0, 0, true, at(2026, 12, 1, 20, 0)},
      {"plugged, good backup 19 hours ago", plugged, evening, evening - 19 * 3600, evening - 19 * 3600, false,
       std::nullopt},
      {"plugged, 20 hours exactly", plugged, evening, evening - 72000, evening - 72000, false, std::nullopt},
      {"plugged, 21 hours ago", plugged, evening, evening - 21 * 3600, evening - 21 * 3600, true, std::nullopt},
      {"plugged, 21 hours but a failed run now", plugged, evening, evening - 60, evening - 21 * 3600, false,
       std::nullopt},
      {"manual", manual, evening, 0, 0, false, std::nullopt},
      {"plan changed after a time the last good run missed", made_thursday, at(2026, 12, 17, 12, 0), yesterday_run,
       yesterday_run, true, at(2026, 12, 16, 20, 0)},
      {"plan changed after its last time, no good run yet", made_thursday, at(2026, 12, 17, 12, 0), 0, 0, true,
       at(2026, 12, 16, 20, 0)},
      {"plan changed, its next time passed since", made_thursday, at(2026, 12, 18, 20, 5), yesterday_run,
       yesterday_run, true, at(2026, 12, 18, 20, 0)},
      {"unknown frequency", other, evening, 0, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const BackupDecision decision = decide_backup(c.schedule, c.now, {c.t_last, c.t_ok});
    EXPECT_EQ(decision.due, c.due) << c.what;
    // Checked for rows that are not due as well, so a wrong slot cannot hide behind a right yes or
    // no.
    EXPECT_EQ(decision.slot, c.slot) << c.what;
  }
}

// The next slot is strictly later than now: at 20:00 sharp a daily plan already answers with
// tomorrow.
TEST(NextSlot, IsTheFirstPlannedTimeAfterNow) {
  Settings daily = with_freq("daily");
  Settings every5 = with_freq("hourly");
  // Five does not divide the day, so the steps are 0, 5, 10, 15 and 20, and the count starts over
  // at midnight: after 21:00 comes 0:00, not 1:00.
  every5.every_hours = 5;
  Settings weekly = with_freq("weekly");
  weekly.days = {0};
  Settings dates = with_freq("dates");
  // Listed out of order, with a past date last; the answer is the first date still ahead, whatever
  // its place in the list.
  dates.dates = {"2027-01-05", "2026-01-01"};
  Settings old = with_freq("dates");
  old.dates = {"2026-01-01"};
  const Settings manual = with_freq("manual"), plugged = with_freq("plugged");
  struct Case {
    const char* what;
    const Settings& schedule;
    int64_t now;
    std::optional<int64_t> next;
  };
  const Case cases[] = {
      {"daily before the slot", daily, at(2026, 12, 15, 19, 0), at(2026, 12, 15, 20, 0)},
      {"daily at the slot", daily, at(2026, 12, 15, 20, 0), at(2026, 12, 16, 20, 0)},
      {"every 5 hours", every5, at(2026, 12, 15, 11, 0), at(2026, 12, 15, 15, 0)},
      {"every 5 hours restarts at midnight", every5, at(2026, 12, 15, 21, 0), at(2026, 12, 16, 0, 0)},
      {"weekly on Sunday", weekly, at(2026, 12, 15, 12, 0), at(2026, 12, 20, 20, 0)},
      {"the next listed date", dates, at(2026, 12, 15, 12, 0), at(2027, 1, 5, 20, 0)},
      {"only past dates", old, at(2026, 12, 15, 12, 0), std::nullopt},
      {"manual", manual, at(2026, 12, 15, 12, 0), std::nullopt},
      {"plugged", plugged, at(2026, 12, 15, 12, 0), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(next_slot(c.schedule, c.now), c.next) << c.what;
}

}  // namespace
}  // namespace qv
