/*
 * Runs single scheduler rounds against a fake world and checks what each one starts. World holds
 * the settings, history, phones and clock, and services() hands the round callbacks that read
 * those fields and record what was asked and started. A round passes its gates first, then
 * considers the file backup, and turns to the phones only if no backup starts. The last test calls
 * the choice of phone directly, without a round.
 */
#include "schedule/scheduler.h"

#include <gtest/gtest.h>

#include "app/save_settings.h"
#include "common/local_time.h"

namespace qv {
namespace {

// A world around one round: settings, history and phones as the test sets them; starts are counted.
struct World {
  // The constructor sets the fields so that a round gets past every gate. With an empty history
  // the daily backup is due as well, since the clock stands at 21:00 and the default time is
  // 20:00; a test that wants a quiet round has to add a run.
  Settings settings;
  std::vector<Run> history;
  std::vector<ConnectedPhone> plugged;
  std::vector<std::string> ready_ids;
  bool installing = false;
  bool reachable = true;
  int64_t now = 0;
  int backups = 0;
  std::vector<std::string> phone_jobs;
  std::vector<std::string> asked;  // the order in which the round asked the slow questions
  // Both start callbacks return this after recording the call, so a refused start is still
  // counted.
  std::optional<std::string> refusal;

  World() {
    settings.setup_done = true;
    settings.dest = Dest{"/Volumes/Drive", "removable", "Drive", ""};
    settings.freq = "daily";
    now = *from_local(2026, 12, 15, 21, 0);
  }

  // The callbacks capture this, so the World must outlive the services and must not be replaced by
  // a copy in between. They read the fields at call time, so a later change to the World is seen.
  SchedulerServices services() {
    SchedulerServices s;
    s.load_settings = [this] { return settings; };
    s.update_installing = [this] { return installing; };
    s.dest_reachable = [this](const Dest&) {
      asked.push_back("dest");
      return reachable;
    };
    s.load_history = [this] { return history; };
    s.now = [this] { return now; };
    s.start_backup = [this] {
      ++backups;
      return refusal;
    };
    s.connected_phones = [this] {
      asked.push_back("phones");
      return plugged;
    };
    // Readiness is looked up by id, whereas phone jobs are started by key.
    s.phone_ready = [this](const std::string& id) {
      return std::find(ready_ids.begin(), ready_ids.end(), id) != ready_ids.end();
    };
    s.start_phone_job = [this](const std::string& key) {
      phone_jobs.push_back(key);
      return refusal;
    };
    return s;
  }
};

// An empty kind marks a file backup and "phone" a phone copy. The histories list the latest
// recorded run first, even when a wrong clock gave an older record a later time.
Run run_at(int64_t when, bool ok, std::string kind = "") {
  Run run;
  run.when = when;
  run.ok = ok;
  run.kind = std::move(kind);
  return run;
}

ConnectedPhone plugged_phone(std::string id) {
  ConnectedPhone phone;
  // Built before the id is moved away on the next line. The settings name a phone by this key, so
  // the phone with id "1" matches the setting "mac-1".
  phone.key = "mac-" + id;
  phone.id = std::move(id);
  return phone;
}

// A time of 0 means the phone was never copied or tried. The file count matters too: a copy that
// counted no files does not earn the long wait a real copy gets.
PhoneSetting phone(std::string key, bool on, int64_t last_ok, int64_t last_try, uint64_t files) {
  PhoneSetting setting;
  setting.key = std::move(key);
  setting.on = on;
  setting.last_ok = last_ok;
  setting.last_try = last_try;
  setting.last.files = files;
  return setting;
}

TEST(SchedulerRound, SkipsTheWholeRoundInThePartsOrder) {
  struct Case {
    const char* what;
    std::function<void(World&, Job&)> arrange;
    // True only for the last row: the other gates are cheap and have to close the round before the
    // slow destination check is made.
    bool asks_destination;
  };
  const Case cases[] = {
      {"a job runs", [](World&, Job& job) { job.running = true; }, false},
      {"an update installs", [](World& w, Job&) { w.installing = true; }, false},
      {"setup not done", [](World& w, Job&) { w.settings.setup_done = false; }, false},
      {"no destination", [](World& w, Job&) { w.settings.dest.reset(); }, false},
      {"destination unreachable", [](World& w, Job&) { w.reachable = false; }, true},
  };
  for (const Case& c : cases) {
    World world;
    // A phone is due and, with no history, so is a backup. A gate that let the round through would
    // therefore show up as a start.
    world.settings.phones = {phone("mac-1", true, 0, 0, 0)};
    world.plugged = {plugged_phone("1")};
    world.ready_ids = {"1"};
    const SharedJob job = new_job();
    c.arrange(world, job->value);
    EXPECT_EQ(scheduler_round(job, world.services()), RoundOutcome::skipped) << c.what;
    EXPECT_EQ(world.backups, 0) << c.what;
    EXPECT_TRUE(world.phone_jobs.empty()) << c.what;
    // Compares the whole list, so it also proves that the phones were not asked in any of the
    // rows.
    EXPECT_EQ(world.asked, c.asks_destination ? std::vector<std::string>{"dest"} : std::vector<std::string>{})
        << c.what;
  }
}

TEST(SchedulerRound, ADueBackupStartsAndNoPhoneInTheSameRound) {
  World world;
  // Yesterday's run at 21:00 covers yesterday's 20:00 slot but not today's, so the backup is due.
  // The phone is due too and has to wait for a later round, even though the start is refused.
  world.history = {run_at(world.now - 86400, true)};
  world.settings.phones = {phone("mac-1", true, 0, 0, 0)};
  world.plugged = {plugged_phone("1")};
  world.ready_ids = {"1"};
  world.refusal = "A backup or restore is already running.";  // a refusal is ignored
  EXPECT_EQ(scheduler_round(new_job(), world.services()), RoundOutcome::backup_started);
  EXPECT_EQ(world.backups, 1);
  EXPECT_TRUE(world.phone_jobs.empty());
}

TEST(SchedulerRound, TheGapAfterABackupHoldsItButNotThePhones) {
  World world;
  // A backup failed 10 minutes ago; the good one is two days old.
  world.history = {run_at(world.now - 600, false), run_at(world.now - 2 * 86400, true)};
  // The try at 20:50 holds the backup until 21:20. The wait applies to the file backup alone, so
  // this phone starts in the same round.
  world.settings.phones = {phone("mac-1", true, 0, 0, 0)};
  world.plugged = {plugged_phone("1")};
  world.ready_ids = {"1"};
  EXPECT_EQ(scheduler_round(new_job(), world.services()), RoundOutcome::phone_started);
  EXPECT_EQ(world.backups, 0);
  EXPECT_EQ(world.phone_jobs, std::vector<std::string>{"mac-1"});
}

// The file backup's plan is decided by file backups alone: a phone copy, good or failed, neither
// stands in for a backup nor makes it wait.
TEST(SchedulerRound, APhoneCopyNeitherStandsInForABackupNorHoldsOneBack) {
  struct Case {
    const char* what;
    std::string freq;
    int64_t now;
    // Qualified because inside a TEST body a plain Run would find the member function of
    // ::testing::Test first.
    std::vector<qv::Run> history;
    RoundOutcome outcome;
  };
  // The good backup at ten - 3300 ran at 09:05: it covers the 09:00 slot and leaves the 10:00 one
  // open. The phone copy at 10:00:20 falls after that slot and would close it if it counted; only
  // the backup at 10:10 in the fourth row does.
  const int64_t ten = *from_local(2026, 12, 15, 10, 0);
  const Case cases[] = {
      {"hourly: a good phone copy ran across 10:00", "hourly", ten + 21,
       {run_at(ten + 20, true, "phone"), run_at(ten - 3300, true)}, RoundOutcome::backup_started},
      {"hourly: still due at 10:30", "hourly", ten + 1800,
       {run_at(ten + 20, true, "phone"), run_at(ten - 3300, true)}, RoundOutcome::backup_started},
      {"hourly: a failed phone copy a minute ago", "hourly", ten + 120,
       {run_at(ten + 60, false, "phone"), run_at(ten - 3300, true)}, RoundOutcome::backup_started},
      {"hourly: the backup ran after the phone copy", "hourly", ten + 2500,
       {run_at(ten + 600, true), run_at(ten + 20, true, "phone"), run_at(ten - 3300, true)}, RoundOutcome::nothing_due},
      {"plugged: a good phone copy an hour ago, the backup 21 hours ago", "plugged", ten,
       {run_at(ten - 3600, true, "phone"), run_at(ten - 21 * 3600, true)}, RoundOutcome::backup_started},
      {"plugged: only phone copies ever", "plugged", ten, {run_at(ten - 3600, true, "phone")},
       RoundOutcome::backup_started},
  };
  for (const Case& c : cases) {
    World world;
    world.settings.freq = c.freq;
    world.settings.every_hours = 1;
    world.now = c.now;
    world.history = c.history;
    EXPECT_EQ(scheduler_round(new_job(), world.services()), c.outcome) << c.what;
  }
}

// A daily time two hours ago and a good backup two days ago: whatever the user clicked meanwhile,
// and whatever time the settings keep for the plan's last change, the round starts the backup.
TEST(SchedulerRound, AMissedTimeStaysDueWhateverTheUserClickedMeanwhile) {
  // The good backup is from 21:00 two days ago, so the 19:00 slots of yesterday and today have
  // both been missed.
  World untouched;
  untouched.settings.at_min = 19 * 60;  // the World's clock says 21:00
  untouched.settings.plan_since = untouched.now - 3 * 86400;
  untouched.history = {run_at(untouched.now - 2 * 86400, true)};
  // The page sends the whole record at each click; the program keeps what it stores.
  const auto clicked = [](const World& before, const std::vector<std::function<void(Settings&)>>& clicks) {
    World after = before;
    // Clicks are spaced a minute apart and the last one lands on the World's present time. With
    // two clicks the count starts at 20:58 and the saves happen at 20:59 and 21:00.
    int64_t at = before.now - 60 * static_cast<int64_t>(clicks.size());
    for (const auto& click : clicks) {
      // Each click edits a copy of what was last stored, and the saved result is the base for the
      // next one, so changing to weekly and back passes through two real saves.
      Settings sent = after.settings;
      click(sent);
      after.settings = settings_to_save(sent, after.settings, at += 60);
    }
    return after;
  };
  World future_time = untouched;
  future_time.settings.plan_since = untouched.now + 720 * 3600;  // saved while the clock ran fast
  const World saved_after_future = clicked(future_time, {[](Settings& s) { s.eject_after = true; }});
  EXPECT_LE(saved_after_future.settings.plan_since, untouched.now) << "a later save keeps no time from the future";

  struct Case {
    const char* what;
    World world;
  };
  const Case cases[] = {
      {"the plan untouched for 3 days", untouched},
      {"Weekly, then Daily again",
       clicked(untouched, {[](Settings& s) { s.freq = "weekly"; }, [](Settings& s) { s.freq = "daily"; }})},
      {"the time 30 minutes later, then back",
       clicked(untouched, {[](Settings& s) { s.at_min += 30; }, [](Settings& s) { s.at_min -= 30; }})},
      {"the plan's time 720 hours ahead", future_time},
      {"saved again after that", saved_after_future},
  };
  for (const Case& c : cases) {
    // A fresh copy, because the table is const while the callbacks write to the World. services()
    // is called on this copy, so its callbacks point here and not at the table.
    World world = c.world;
    EXPECT_EQ(scheduler_round(new_job(), world.services()), RoundOutcome::backup_started) << c.what;
    EXPECT_EQ(world.backups, 1) << c.what;
  }
}

// The clock was wrong and has been set right, so runs are recorded ahead of it: they hold no planned
// backup back, while a run recorded before now keeps its place (a backup after the wrong clock counts,
// a real failure still makes the round wait).
TEST(SchedulerRound, ARunRecordedAheadOfTheClockHoldsNoPlannedBackup) {
  struct Case {
    const char* what;
    std::string freq;
    std::vector<qv::Run> history;
    RoundOutcome outcome;
  };
  // A throwaway World supplies its fixed time, 21:00 on 15 December, so the runs can be placed
  // around the clock each case will use.
  const int64_t now = World().now, day = 86400;
  const Case cases[] = {
      {"a good backup 1 day ahead", "daily", {run_at(now + day, true)}, RoundOutcome::backup_started},
      {"a good backup 300 days ahead", "daily", {run_at(now + 300 * day, true)}, RoundOutcome::backup_started},
      {"a failed backup 1 day ahead, the good one 2 days ago", "daily",
       {run_at(now + day, false), run_at(now - 2 * day, true)}, RoundOutcome::backup_started},
      {"plugged, a good backup 1 day ahead", "plugged", {run_at(now + day, true)}, RoundOutcome::backup_started},
      {"a good backup 30 minutes ago, after one 1 day ahead", "daily",
       {run_at(now - 1800, true), run_at(now + day, true)}, RoundOutcome::nothing_due},
      {"a failed backup 10 minutes ago, the good one 1 day ahead", "daily",
       {run_at(now - 600, false), run_at(now + day, true)}, RoundOutcome::nothing_due},
  };
  for (const Case& c : cases) {
    World world;
    world.settings.freq = c.freq;
    // The slot is 19:00, so the good run 30 minutes ago, at 20:30, covers it even with a future
    // run in the history. The failure at 20:50 also keeps its 30-minute wait, while a failure
    // dated tomorrow holds nothing back.
    world.settings.at_min = 19 * 60;  // two hours before the World's clock
    world.history = c.history;
    EXPECT_EQ(scheduler_round(new_job(), world.services()), c.outcome) << c.what;
  }
}

TEST(SchedulerRound, NothingDueAsksNoPhonesWhenNoneIsOn) {
  World world;
  // This run is at 20:00, exactly the slot, and a run at the slot's own moment already covers it.
  world.history = {run_at(world.now - 3600, true)};
  world.settings.phones = {phone("mac-1", false, 0, 0, 0)};
  EXPECT_EQ(scheduler_round(new_job(), world.services()), RoundOutcome::nothing_due);
  // With every phone switched off, the slow question about connected phones is skipped altogether.
  EXPECT_EQ(world.asked, std::vector<std::string>{"dest"});
}

TEST(DuePhone, FirstDuePhoneInSettingsOrder) {
  const int64_t now = 2'000'000'000;
  const std::vector<ConnectedPhone> plugged = {plugged_phone("1"), plugged_phone("2"), plugged_phone("3")};
  // Phone 3 is plugged in but never ready, which separates the two conditions.
  const auto ready = [](const std::string& id) { return id != "3"; };
  struct Case {
    const char* what;
    std::vector<PhoneSetting> phones;
    std::optional<std::string> due;
  };
  // After a copy with files the phone rests: 11 hours is too soon, 13 is enough. After one without
  // files only the last try counts, so 1801 seconds is due and 29 minutes is not. Where several
  // are due, mac-3 is passed over as not ready and mac-2 wins by its place in the settings,
  // although mac-1 comes first among the plugged phones. A time ahead of the clock is ignored on
  // its own, so the other time can still hold the phone back.
  const Case cases[] = {
      {"never copied", {phone("mac-1", true, 0, 0, 0)}, "mac-1"},
      {"off", {phone("mac-1", false, 0, 0, 0)}, std::nullopt},
      {"copied files 11 hours ago", {phone("mac-1", true, now - 11 * 3600, now - 11 * 3600, 5)}, std::nullopt},
      {"copied files 13 hours ago", {phone("mac-1", true, now - 13 * 3600, now - 13 * 3600, 5)}, "mac-1"},
      {"counted nothing: due 30 minutes after the try", {phone("mac-1", true, now - 3600, now - 1801, 0)}, "mac-1"},
      {"counted nothing, tried 29 minutes ago", {phone("mac-1", true, now - 3600, now - 29 * 60, 0)}, std::nullopt},
      {"not plugged in", {phone("mac-9", true, 0, 0, 0)}, std::nullopt},
      {"plugged but not ready", {phone("mac-3", true, 0, 0, 0)}, std::nullopt},
      {"two due: the first in settings order",
       {phone("mac-3", true, 0, 0, 0), phone("mac-2", true, 0, 0, 0), phone("mac-1", true, 0, 0, 0)},
       "mac-2"},
      // Recorded while the clock ran ahead, since set right: such a time counts as long past.
      {"copied and tried 1 day ahead", {phone("mac-1", true, now + 86400, now + 86400, 5)}, "mac-1"},
      {"copied and tried 300 days ahead", {phone("mac-1", true, now + 300 * 86400, now + 300 * 86400, 5)}, "mac-1"},
      {"counted nothing, tried 1 day ahead", {phone("mac-1", true, now + 86400, now + 86400, 0)}, "mac-1"},
      {"copied 1 day ahead, tried 10 minutes ago", {phone("mac-1", true, now + 86400, now - 600, 5)}, std::nullopt},
      {"copied 11 hours ago, tried 1 day ahead", {phone("mac-1", true, now - 11 * 3600, now + 86400, 5)},
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(due_phone_key(c.phones, plugged, ready, now), c.due) << c.what;
}

}  // namespace
}  // namespace qv
