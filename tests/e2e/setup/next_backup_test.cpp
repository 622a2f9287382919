/*
 * Checks what the schedule screen says about the next backup against the rules the scheduler goes
 * by. Where the table or the real clock is used, the expected line comes from
 * expected_next_backup; elsewhere it is written out by hand. Most tests lay a plan straight over
 * S.ov.settings and then open the schedule screen, with the page's clock fixed beforehand if the
 * line depends on the time. The test of a missed time works on the settings and history on disk
 * instead, and runs the scheduler's round to see that the page told the truth.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "common/local_time.h"
#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/page/page_world.h"
#include "fakes/page/scheduled_runs.h"
#include "fakes/setup/next_backup_text.h"
#include "fakes/setup/setup_page.h"
#include "fakes/shell/app_under_test.h"

namespace qv::test {
namespace {

using json = nlohmann::ordered_json;

// A zone with summer time, which the cases for the skipped and the repeated hour need. The tests
// that use it set it for themselves and for the app, as both work out local times.
constexpr const char* kZone = "America/New_York";

// Seconds since the epoch for a wall clock time in the current TZ, so TZ must be set before this
// is called.
int64_t local(int y, int mo, int d, int h, int mi) { return from_local(y, mo, d, h, mi).value(); }

// The plan comes in by value, so the shared plan it is made from keeps its own fields.
json with_plan_since(json plan, int64_t since) {
  plan["plan_since"] = since;
  return plan;
}

// One row of the table. The same plan, clock and runs go to the page and to expected_next_backup,
// so the row needs no expected text of its own.
struct Case {
  std::string name;
  json plan;  // fields laid over the default settings
  int64_t now;
  BackupRuns runs;  // the newest backup and the newest good one, as the scheduler counts them
};

// Only good backups: the newest one at `when` (0: none).
BackupRuns good_at(int64_t when) { return {when, when}; }

// Puts the runs under the names the page reads in S.ov.backup_runs.
json runs_json(const BackupRuns& runs) { return {{"last", runs.last}, {"last_ok", runs.last_ok}}; }

// The page shows, for every case, the line that the scheduler's own rules give.
TEST(NextBackupLine, MatchesTheSchedulerForATableOfPlansAndClocks) {
  // This has to come before the table, because its rows call local() while they are being built.
  ScopedEnv tz("TZ", kZone);
  // The C library keeps the zone it last read, so it is told to read TZ again.
  tzset();
  // Times are minutes after midnight: 600 is 10:00 and 1500 lies past the last minute, 1439. Every
  // 6 hours means 0:00, 6:00, 12:00 and 18:00, so at 14:10 a backup from 12:30 has done the 12:00
  // slot and one from 11:00 has not. On Mar 8, 2026 the clock jumps from 2:00 to 3:00, so 150,
  // which is 2:30, doesn't exist that day. On Nov 1, 2026 the hour from 1:00 comes twice, and with
  // it 90, which is 1:30.
  const std::vector<Case> cases = {
      {"daily, yesterday's slot missed", {{"freq", "daily"}, {"at_min", 600}}, local(2026, 12, 16, 9, 0), {}},
      {"daily, done", {{"freq", "daily"}, {"at_min", 600}}, local(2026, 12, 16, 9, 0), good_at(local(2026, 12, 15, 10, 5))},
      {"daily, missed, and a backup failed 10 minutes ago", {{"freq", "daily"}, {"at_min", 600}},
       local(2026, 12, 16, 11, 0), {local(2026, 12, 16, 10, 50), local(2026, 12, 15, 10, 5)}},
      {"daily, a backup failed before the time, the wait ends after it", {{"freq", "daily"}, {"at_min", 600}},
       local(2026, 12, 16, 9, 50), {local(2026, 12, 16, 9, 45), local(2026, 12, 15, 10, 5)}},
      {"daily, a good backup 10 minutes ago", {{"freq", "daily"}, {"at_min", 600}}, local(2026, 12, 16, 11, 0),
       good_at(local(2026, 12, 16, 10, 50))},
      {"daily, time above 23:59", {{"freq", "daily"}, {"at_min", 1500}}, local(2026, 12, 16, 9, 0),
       good_at(local(2026, 12, 15, 23, 59) + 30)},
      {"monthly 31st in April", {{"freq", "monthly"}, {"month_mode", "day"}, {"month_day", 31}},
       local(2027, 4, 10, 12, 0), good_at(local(2027, 3, 31, 21, 0))},
      {"monthly last day in February", {{"freq", "monthly"}, {"month_mode", "day"}, {"month_day", 0}},
       local(2027, 2, 27, 12, 0), good_at(local(2027, 1, 31, 21, 0))},
      {"monthly 31st missed in a short month", {{"freq", "monthly"}, {"month_mode", "day"}, {"month_day", 31}},
       local(2027, 5, 2, 12, 0), good_at(local(2027, 3, 31, 21, 0))},
      {"last Monday", {{"freq", "monthly"}, {"month_mode", "nth"}, {"month_nth", 5}, {"month_wday", 1}},
       local(2026, 12, 16, 9, 0), good_at(local(2026, 11, 30, 21, 0))},
      {"nth 0 counts as first", {{"freq", "monthly"}, {"month_mode", "nth"}, {"month_nth", 0}, {"month_wday", 6}},
       local(2026, 12, 16, 9, 0), good_at(local(2026, 12, 5, 21, 0))},
      {"weekly without days", {{"freq", "weekly"}, {"days", json::array()}}, local(2026, 12, 16, 9, 0), {}},
      {"weekly Tue and Thu", {{"freq", "weekly"}, {"days", {2, 4}}, {"at_min", 1200}}, local(2026, 12, 16, 9, 0),
       good_at(local(2026, 12, 15, 20, 30))},
      {"dates ahead", {{"freq", "dates"}, {"dates", {"2026-12-20", "2027-01-04"}}}, local(2026, 12, 16, 9, 0),
       {}},
      {"dates all older than 400 days", {{"freq", "dates"}, {"dates", {"2025-01-02"}}}, local(2026, 12, 16, 9, 0),
       {}},
      {"hourly, slot done", {{"freq", "hourly"}, {"every_hours", 6}}, local(2026, 12, 16, 14, 10),
       good_at(local(2026, 12, 16, 12, 30))},
      {"hourly, slot missed", {{"freq", "hourly"}, {"every_hours", 6}}, local(2026, 12, 16, 14, 10),
       good_at(local(2026, 12, 16, 11, 0))},
      {"hourly, next step after midnight", {{"freq", "hourly"}, {"every_hours", 6}}, local(2026, 12, 16, 23, 0),
       good_at(local(2026, 12, 16, 18, 5))},
      {"hourly across the skipped hour", {{"freq", "hourly"}, {"every_hours", 1}}, local(2026, 3, 8, 1, 30),
       good_at(local(2026, 3, 8, 1, 5))},
      {"spring forward, before the skipped slot", {{"freq", "daily"}, {"at_min", 150}}, local(2026, 3, 8, 1, 0),
       good_at(local(2026, 3, 7, 3, 0))},
      {"spring forward, after the skipped slot", {{"freq", "daily"}, {"at_min", 150}}, local(2026, 3, 8, 5, 0),
       good_at(local(2026, 3, 7, 3, 0))},
      {"fall back, repeated slot", {{"freq", "daily"}, {"at_min", 90}}, local(2026, 11, 1, 1, 0) + 3600 + 2700,
       good_at(local(2026, 10, 31, 2, 0))},
      {"plugged", {{"freq", "plugged"}}, local(2026, 12, 16, 9, 0), {}},
      {"manual", {{"freq", "manual"}}, local(2026, 12, 16, 9, 0), {}},
  };

  AppUnderTest app(std::map<std::string, std::string>{{"TZ", kZone}});
  PageDriver page(app);
  page.wait_for("S.ov");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the full default settings, so laying them over the page's settings also wipes
    // what the row before left there.
    json stored = settings_json(default_settings());
    for (const auto& [key, value] : c.plan.items()) stored[key] = value;
    // The page gets the stored values as they are, while the expected line is worked out from the
    // parsed settings. For odd values such as at_min 1500 or month_nth 0 both must still come to
    // the same line.
    const Settings settings = settings_from_json(stored).value();
    // The page counts in milliseconds. The clock is fixed before the screen is drawn, since the
    // line is made from it.
    fix_page_clock(page, c.now * 1000);
    // The line is read in the same script that draws the screen, so nothing else on the page can
    // change it in between.
    json shown = page.js("Object.assign(S.ov.settings, " + stored.dump() + "); S.ov.backup_runs = " +
                         runs_json(c.runs).dump() + "; S.setup = 0; go('schedule');"
                         "return document.querySelector('#next-backup').textContent;");
    EXPECT_EQ(shown, "Next backup: " + expected_next_backup(settings, c.now, c.runs));
  }
  EXPECT_EQ(page.faults(), json::array());
}

// A plan that never ran missed nothing, a plan changed after the time it owes is due without being
// called missed, and when the next backup is now the planned times after it start with the next
// one: on Thu, Dec 17, Mon/Wed/Fri keeps Fri, Dec 18, monthly keeps Jan 1.
TEST(NextBackupLine, APlanThatNeverRanMissedNothingAndAfterThatStartsWithTheNextTime) {
  ScopedEnv tz("TZ", kZone);
  tzset();
  // The expected lines are written out here, which pins the wording itself and not just that page
  // and scheduler agree.
  struct Preview {
    std::string name;
    json plan;
    BackupRuns runs;
    std::string next;
    std::string after;
  };
  // Days count from Monday as 1, so 1, 3 and 5 are Mon, Wed and Fri, and 1200 minutes is 8:00 PM.
  const json mon_wed_fri = {{"freq", "weekly"}, {"days", {1, 3, 5}}, {"at_min", 1200}};
  const json first_of_month = {{"freq", "monthly"}, {"month_mode", "day"}, {"month_day", 1}, {"at_min", 1200}};
  // The clock stands at Thu, Dec 17, 10:00 AM. A good backup on Monday at 20:30 did Monday's time,
  // so Wednesday's 8:00 PM is owed. With a failed one at 9:50 the 30 minutes of waiting end at
  // 10:20. A plan changed on Thursday at 9:30 is newer than Wednesday's time, so the line is just
  // "now".
  const std::vector<Preview> previews = {
      {"weekly, made just now", mon_wed_fri, {}, "now (the first backup)",
       "After that: Fri, Dec 18, Mon, Dec 21, Wed, Dec 23"},
      {"weekly, Wednesday's missed", mon_wed_fri, good_at(local(2026, 12, 14, 20, 30)),
       "now (the one planned for Wed, Dec 16 did not run)", "After that: Fri, Dec 18, Mon, Dec 21, Wed, Dec 23"},
      {"weekly, Wednesday's missed and a backup failed at 9:50", mon_wed_fri,
       {local(2026, 12, 17, 9, 50), local(2026, 12, 14, 20, 30)}, "Today 10:20 AM (30 minutes after the last backup)",
       "After that: Fri, Dec 18, Mon, Dec 21, Wed, Dec 23"},
      {"weekly, done on Wednesday", mon_wed_fri, good_at(local(2026, 12, 16, 20, 30)), "Tomorrow 8:00 PM",
       "After that: Mon, Dec 21, Wed, Dec 23, Fri, Dec 25"},
      {"weekly, made on Thursday after Monday's backup", with_plan_since(mon_wed_fri, local(2026, 12, 17, 9, 30)),
       good_at(local(2026, 12, 14, 20, 30)), "now", "After that: Fri, Dec 18, Mon, Dec 21, Wed, Dec 23"},
      {"monthly, made just now", first_of_month, {}, "now (the first backup)",
       "After that: Fri, Jan 1, 2027, Mon, Feb 1, 2027, Mon, Mar 1, 2027"},
      {"monthly, December's missed", first_of_month, good_at(local(2026, 11, 1, 20, 30)),
       "now (the one planned for Tue, Dec 1 did not run)",
       "After that: Fri, Jan 1, 2027, Mon, Feb 1, 2027, Mon, Mar 1, 2027"},
  };
  AppUnderTest app(std::map<std::string, std::string>{{"TZ", kZone}});
  PageDriver page(app);
  page.wait_for("S.ov");
  fix_page_clock(page, local(2026, 12, 17, 10, 0) * 1000);
  for (const Preview& p : previews) {
    SCOPED_TRACE(p.name);
    // plan_since is set back to 0 before the plan is laid over it. Without that, the row with its
    // own plan_since would pass it on to the monthly rows after it.
    page.js("Object.assign(S.ov.settings, {plan_since: 0}, " + p.plan.dump() + "); S.ov.backup_runs = " +
            runs_json(p.runs).dump() + "; S.setup = 0; go('schedule'); return true;");
    EXPECT_EQ(page.text("#next-backup"), "Next backup: " + p.next);
    EXPECT_EQ(page.text("#after-that"), p.after);
  }

  // A plan changed on this screen owes Wednesday's time all the same, and says "now" without calling
  // the plan made a moment ago late.
  page.js("Object.assign(S.ov.settings, {freq: 'daily', days: [1, 3, 5], at_min: 1200, plan_since: 0}); "
          "S.ov.backup_runs = " + runs_json(good_at(local(2026, 12, 14, 20, 30))).dump() + "; go('schedule'); "
          "return true;");
  EXPECT_EQ(page.text("#next-backup"), "Next backup: now (the one planned for Wed, Dec 16 did not run)");
  page.click("Every week");
  // Waits for the whole text, because the line that calls Wednesday's time missed begins the same
  // way.
  page.wait_for("document.querySelector('#next-backup').textContent === 'Next backup: now'");
  EXPECT_EQ(page.text("#after-that"), "After that: Fri, Dec 18, Mon, Dec 21, Wed, Dec 23");
  EXPECT_EQ(page.faults(), json::array());
}

// A daily time about two hours ago, a good backup two days ago and the drive plugged in: whatever
// the user clicked meanwhile, and whatever time the settings keep for the plan's last change, the
// page says the backup is due now and the scheduler's round starts it.
TEST(NextBackupLine, AMissedTimeStaysDueWhateverWasClickedAndThePageSaysSo) {
  PageWorld world;
  write_test_file(world.documents() / "notes.txt", "notes\n");
  const int64_t start = now_secs();
  // A time on the half hour about two hours back, since the time list is used below to pick it
  // again.
  const uint32_t at_min = half_hour_time_before(start, 120);
  // The plan is older than the last good backup, so that the time missed since then counts as
  // missed under this plan.
  world.write_settings({{"freq", "daily"}, {"at_min", at_min}, {"plan_since", start - 3 * 86400}});
  const std::vector<qv::Run> two_days_ago = {recorded_run(start - 2 * 86400, true, world.drive())};
  replace_history(world, two_days_ago);
  std::filesystem::create_directories(world.backup_folder());
  AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("S.ov && document.querySelector('#hero')");

  // A click is saved a little later, so the file is read again until it holds the value.
  const auto stored_is = [&](const char* key, const json& value) {
    EXPECT_TRUE(eventually([&] { return world.read_settings()[key] == value; })) << key;
  };
  // Setting a list's value from a script sends no change event, so the page would not notice
  // without the one sent here. The value then has to reach the file before the next step.
  const auto pick_time = [&](uint32_t minutes) {
    page.js("const list = document.querySelector('#at-min'); list.value = '" + std::to_string(minutes) +
            "'; list.dispatchEvent(new Event('change')); return true;");
    stored_is("at_min", minutes);
  };
  // Stays within the day: 1380 is 23:00 and gives 23:30, while 1410 plus 30 would be midnight of
  // the next day, so 23:30 goes back to 23:00.
  const uint32_t other_time = at_min <= 1380 ? at_min + 30 : at_min - 30;
  struct Row {
    std::string what;
    std::function<void()> arrange;
  };
  // The rows run one after another in the same app. Each leaves the plan daily at at_min, so the
  // next one starts from the same plan; just the time of its last change differs.
  const std::vector<Row> rows = {
      {"the plan untouched for 3 days", [] {}},
      {"Weekly, then Daily again",
       [&] {
         page.js("go('schedule'); return true;");
         // The weekly plan must be stored before Daily is clicked, or the change and its way back
         // might never both reach the file.
         page.click("Every week");
         stored_is("freq", "weekly");
         page.click("Every day");
         stored_is("freq", "daily");
       }},
      {"the time 30 minutes later, then back",
       [&] {
         page.js("go('schedule'); return true;");
         pick_time(other_time);
         pick_time(at_min);
       }},
      {"the plan's time 720 hours ahead",
       [&] {
         // Points the settings code in this process at the app's data folder, so update_settings
         // changes the file the app uses.
         ScopedEnv data("QV_APP_DATA_DIR", world.data_dir().string());
         // Puts the plan's last change 30 days into the future. A failed ASSERT here leaves the
         // lambda, not the test, so the loop still goes on.
         ASSERT_EQ(update_settings([&](Settings& s) { s.plan_since = now_secs() + 720 * 3600; }), std::nullopt);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.arrange();
    const int64_t now = now_secs();
    const Settings stored = settings_from_json(world.read_settings()).value();
    const std::string next = expected_next_backup(stored, now, {two_days_ago[0].when, two_days_ago[0].when});
    // A check on the expectation itself: rfind from position 0 asks whether the text starts with
    // "now". Without it, page and helper could agree on a later time.
    EXPECT_EQ(next.rfind("now", 0), 0u) << next;
    // The last row changes the file without the page, so the page reads it again, with its clock
    // at the same second the expected line was worked out for.
    read_again_at(page, now, "schedule");
    EXPECT_EQ(page.js("return S.ov.settings.plan_since"), stored.plan_since);
    EXPECT_EQ(page.text("#next-backup"), "Next backup: " + next);
    page.js("go('overview'); return true;");
    EXPECT_NE(page.text("#hero").find("Next: " + next), std::string::npos) << page.text("#hero");

    // Runs the scheduler's round now instead of waiting for its timer. The page said the backup is
    // due, so the round has to start one.
    EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
    wait_for_no_job(page);
    // The backup just made would do the missed time for the next row, so the history goes back to
    // the one run of two days ago. That has to wait until the job has ended, as it may still write
    // its own entry.
    replace_history(world, two_days_ago);
  }
  EXPECT_EQ(page.faults(), json::array());
}

// Looks at the parts of the schedule screen around the line: the list of times, the hours counted
// from midnight and the list of dates.
TEST(NextBackupLine, TimeListAndMidnightLine) {
  AppUnderTest app;
  PageDriver page(app);
  page.wait_for("S.ov");
  const auto show = [&](const json& plan) {
    page.js("Object.assign(S.ov.settings, " + plan.dump() + "); S.setup = 0; go('schedule');");
  };
  show({{"freq", "daily"}, {"at_min", 605}});
  // The 48 half hours of a day and one more, as 605 minutes is 10:05 and falls on none of them. A
  // stored time must stay in the list and be the chosen one.
  EXPECT_EQ(page.js("return document.querySelectorAll('#at-min option').length"), 49);
  EXPECT_EQ(page.js("return document.querySelector('#at-min').selectedOptions[0].textContent"), "10:05 AM");
  // Every 6 hours gives 24 / 6 = 4 times and every 12 hours gives 2, which are listed in full.
  // Hourly would give 24, so the line stops after four.
  for (const auto& [hours, line] : std::vector<std::pair<int, std::string>>{
           {6, "12:00 AM, 6:00 AM, 12:00 PM, 6:00 PM."},
           {1, "12:00 AM, 1:00 AM, 2:00 AM, 3:00 AM, and so on."},
           {12, "12:00 AM, 12:00 PM."}}) {
    show({{"freq", "hourly"}, {"every_hours", hours}});
    EXPECT_EQ(page.text("#midnight-line"), "Counted from midnight: " + line);
  }

  // Dates: a past one is refused, stored past ones are marked and cleared in one click.
  fix_page_clock(page, int64_t(from_local(2026, 12, 16, 12, 0).value()) * 1000);
  show({{"freq", "dates"}, {"dates", {"2026-12-01", "2026-12-20"}}});
  EXPECT_EQ(page.js("return [...document.querySelectorAll('.date-tag')].map((t) => t.firstChild.textContent)"),
            (json{"Tue, Dec 1 (passed)", "Sun, Dec 20"}));
  page.type("#date-pick", "2026-12-10");
  press(page, "#add-date");
  dismiss_message(page, "That date has already passed.");
  page.type("#date-pick", "2027-01-04");
  press(page, "#add-date");
  // No backup has run: the first one is due now, so the next planned date comes after it.
  EXPECT_EQ(page.text("#after-that"), "After that: Sun, Dec 20, Mon, Jan 4, 2027");
  app.shot("setup/dates");
  press(page, "#clear-passed");
  // Dec 1 is cleared and the refused Dec 10 was never added, which leaves the two dates still to
  // come.
  EXPECT_EQ(page.js("return S.ov.settings.dates"), (json{"2026-12-20", "2027-01-04"}));
  EXPECT_FALSE(exists(page, "#clear-passed"));
  EXPECT_EQ(page.faults(), json::array());
}

}  // namespace
}  // namespace qv::test
