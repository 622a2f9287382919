// What Home says of the next backup against what the scheduler's round does, on the program's real
// clock: a phone copy neither stands in for a planned backup nor holds one back, nor does a backup
// recorded ahead of the clock; the wait after a backup is told with its time, a missed backup is
// promised only when a planned time was missed, and while the drive is out the next backup waits for it.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "common/local_time.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/small_mount.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/scheduled_runs.h"
#include "fakes/page/sim_phones.h"
#include "fakes/setup/next_backup_text.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Settings settings_on_disk(const PageWorld& world) { return settings_from_json(world.read_settings()).value(); }

// A drive with a good backup two hours ago and Ann's iPhone plugged in, ready to share its photos.
class HomeNextBackup : public ::testing::Test {
 protected:
  PageWorld world;
  test::SimPhones phones;
  const int64_t start = now_secs();
  const qv::Run good_backup = test::recorded_run(start - 2 * 3600, true, world.drive());

  void SetUp() override {
    test::write_test_file(world.documents() / "notes.txt", "notes\n");
    std::filesystem::create_directories(world.backup_folder());
    test::replace_history(world, {good_backup});
  }

  void plug_phone(bool copies_fail) const {
    if (copies_fail) test::write_test_file(phones.media("ann").parent_path() / "download-fails", "*\n");
    phones.plug("ann", {{"name", "Ann's iPhone"}, {"persistent_id", "00008030-001A"}, {"vendor_id", 1452}, {"product", "iPhone"}},
                {{"DCIM/100APPLE/IMG_0001.JPG", std::string(4000, 'a')}});
  }

  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> both = world.env();
    const std::map<std::string, std::string> phone_env = phones.env();
    both.insert(phone_env.begin(), phone_env.end());
    return both;
  }

  // Copies the phone from the Phones screen as a user does, and waits for its result.
  static void copy_phone(PageDriver& page, const std::string& result) {
    page.js("go('phones'); return true;");
    page.wait_for("document.querySelector('.card.phone .badge.state') && "
                  "document.querySelector('.card.phone .badge.state').textContent === 'Ready'");
    page.click("Back up this phone now", ".card.phone");
    page.wait_for("document.querySelector('.card.phone .note." + result + ".result')");
  }

  // What Home's status card and When it runs must say of the next backup now, from the scheduler's rules.
  std::string next_backup_now(PageDriver& page, const std::string& screen, const BackupRuns& runs) const {
    const int64_t now = now_secs();
    test::read_again_at(page, now, screen);
    return test::expected_next_backup(settings_on_disk(world), now, runs);
  }
};

// Every hour; the phone's copy runs after the hour began and succeeds. The hour's backup is still
// owed, Home says so, and the round starts it at once.
TEST_F(HomeNextBackup, APhoneCopyDoesNotStandInForThePlannedBackup) {
  world.write_settings({{"freq", "hourly"}, {"every_hours", 1}});
  plug_phone(false);
  test::AppUnderTest app(env());
  PageDriver page(app);
  copy_phone(page, "green");

  const std::string next = next_backup_now(page, "overview", {good_backup.when, good_backup.when});
  EXPECT_TRUE(next.starts_with("now (it is past ")) << next;
  EXPECT_TRUE(has(page.text("#hero"), "Next: " + next)) << page.text("#hero");
  EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
  test::wait_for_no_job(page);
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// A daily time missed two hours ago. A failed phone copy holds nothing back: Home's "now" is what
// the round does. After a failed backup the round waits 30 minutes, and the preview gives that time.
TEST_F(HomeNextBackup, SaysWhenTheRoundStartsTheBackupAfterAFailedRun) {
  const uint32_t at_min = test::half_hour_time_before(start, 120);
  const qv::Run two_days_ago = test::recorded_run(start - 2 * 86400, true, world.drive());
  test::replace_history(world, {two_days_ago});
  world.write_settings({{"freq", "daily"}, {"at_min", at_min}});
  plug_phone(true);
  test::AppUnderTest app(env());
  PageDriver page(app);
  copy_phone(page, "red");

  std::string next = next_backup_now(page, "overview", {two_days_ago.when, two_days_ago.when});
  EXPECT_TRUE(next.starts_with("now (")) << next;
  EXPECT_TRUE(has(page.text("#hero"), "Next: " + next)) << page.text("#hero");
  EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
  test::wait_for_no_job(page);

  // A backup that failed 10 minutes ago: the time owed stays owed, the round waits.
  const qv::Run failed = test::recorded_run(now_secs() - 600, false, world.drive());
  test::replace_history(world, {failed, two_days_ago});
  next = next_backup_now(page, "schedule", {failed.when, two_days_ago.when});
  EXPECT_TRUE(next.ends_with(" (30 minutes after the last backup)")) << next;
  EXPECT_EQ(page.text("#next-backup"), "Next backup: " + next);
  page.shot("home/when-it-runs-waits-after-a-failed-backup");
  EXPECT_EQ(app.run_timer("scheduler_round"), "nothing_due");

  // Once the 30 minutes have passed, it is "now" on both sides.
  const qv::Run failed_earlier = test::recorded_run(now_secs() - 1900, false, world.drive());
  test::replace_history(world, {failed_earlier, two_days_ago});
  next = next_backup_now(page, "schedule", {failed_earlier.when, two_days_ago.when});
  EXPECT_TRUE(next.starts_with("now (")) << next;
  EXPECT_EQ(page.text("#next-backup"), "Next backup: " + next);
  EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
  test::wait_for_no_job(page);
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// The clock was wrong when the last good backup ran and has been set right since, so that backup is
// recorded a day, or 300 days, ahead of the program's clock. The daily time two hours ago is owed:
// Home says "now" and the round starts the backup; once it ran, the round waits for the next time
// and When it runs tells that time.
TEST_F(HomeNextBackup, ABackupRecordedAheadOfTheClockHoldsNoPlannedBackupBack) {
  world.write_settings({{"freq", "daily"}, {"at_min", test::half_hour_time_before(start, 120)}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  for (const int64_t ahead : {int64_t{86400}, int64_t{300} * 86400}) {
    SCOPED_TRACE(ahead);
    test::replace_history(world, {test::recorded_run(now_secs() + ahead, true, world.drive())});
    test::read_again_at(page, now_secs(), "overview");
    EXPECT_TRUE(has(page.text("#hero"), "Next: now (")) << page.text("#hero");
    EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
    test::wait_for_no_job(page);

    const ordered_json runs = ordered_json::parse(test::read_test_file(world.data_dir() / "history.json"));
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_TRUE(runs[0]["ok"].get<bool>()) << runs[0].dump();
    const int64_t made = runs[0]["when"];
    const std::string after = next_backup_now(page, "schedule", {made, made});
    EXPECT_FALSE(after.starts_with("now")) << after;
    EXPECT_EQ(page.text("#next-backup"), "Next backup: " + after);
    EXPECT_EQ(app.run_timer("scheduler_round"), "nothing_due");
  }
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// A real drive pulled out after a good backup, then "Back up now" fails. While the drive is out every
// round of the scheduler skips, so Home and When it runs tie the next backup to the drive's return,
// never to "now" alone: whether the planned time was met, no backup ran yet, or a missed backup waits
// 30 minutes after a failure. Home promises a missed backup only when a planned time was missed.
TEST(HomeMissingDrive, TiesTheNextBackupToTheDrivesReturn) {
  PageWorld world;
  test::SmallMount drive(world.drive(), "1g");  // the backup keeps 512 MB free
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root";
  test::write_test_file(world.documents() / "notes.txt", "notes\n");
  const int64_t start = now_secs();
  world.write_settings({{"freq", "daily"}, {"at_min", test::half_hour_time_before(start, 120)}});
  // The computer's own disk is the test's: the empty folder a pulled-out drive leaves is on it.
  auto env = world.env();
  env[test::kSystemVolumeVariable] = world.data_dir().string();
  test::AppUnderTest app(env);
  PageDriver page(app);

  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  ASSERT_TRUE(drive.unmount_lazily());
  page.click("Back up now", "#hdract");
  page.wait_for("S.ov.dest && !S.ov.dest.present && !jobRunning()");
  const ordered_json runs = ordered_json::parse(test::read_test_file(world.data_dir() / "history.json"));
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_FALSE(runs[0]["ok"].get<bool>());
  const int64_t failed = runs[0]["when"], good = runs[1]["when"];
  const qv::Run two_days_ago = test::recorded_run(start - 2 * 86400, true, world.drive());

  const std::string label = PageWorld::kDriveLabel;
  struct Case {
    std::string what;
    std::vector<qv::Run> history;  // none, or a failed backup and the good one before it
    bool missed;                   // a planned time passed without a good backup
  };
  const int64_t failed_lately = now_secs() - 600, failed_earlier = now_secs() - 1900;
  const std::vector<Case> cases = {
      {"the time met, then a backup failed",
       {test::recorded_run(failed, false, world.drive()), test::recorded_run(good, true, world.drive())}, false},
      {"no backup yet", {}, false},
      {"the time missed, a backup failed 10 minutes ago",
       {test::recorded_run(failed_lately, false, world.drive()), two_days_ago}, true},
      {"the time missed, the wait after a failure over",
       {test::recorded_run(failed_earlier, false, world.drive()), two_days_ago}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::replace_history(world, c.history);
    EXPECT_EQ(app.run_timer("scheduler_round"), "skipped");
    const int64_t now = now_secs();
    const BackupRuns counted = c.history.empty() ? BackupRuns{} : BackupRuns{c.history[0].when, c.history[1].when};
    const std::string next = test::expected_next_backup(settings_on_disk(world), now, counted, label);
    EXPECT_TRUE(next.starts_with("when " + label + " is plugged in")) << next;

    test::read_again_at(page, now, "overview");
    EXPECT_EQ(page.text("#hero h2"), label + " is not plugged in");
    EXPECT_EQ(page.text("#hero .heroline"), c.missed ? "Plug the drive in, or the missed backup starts on its own."
                                                     : "Plug the drive in. Next backup: " + next + ".");
    if (c.history.empty()) page.shot("home/drive-pulled-out-no-backup-yet");
    test::read_again_at(page, now, "schedule");
    EXPECT_EQ(page.text("#next-backup"), "Next backup: " + next);
  }
  page.shot("home/when-it-runs-drive-pulled-out");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
