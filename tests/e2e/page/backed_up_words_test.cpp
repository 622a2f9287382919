#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/small_mount.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

// What no screen may say while the current place holds no backup.
const std::vector<std::string> kUntrueBeforeABackup = {"Everything found is in the backup.", "All in the backup",
                                                       "Already backed up", "photos backed up"};

// Every section of the scan unfolded, once the scan of the current place is read.
std::string unfolded_scan(PageDriver& page) {
  page.wait_for("!RP.busy && RP.data && document.querySelector('#scan .scanfoot')");
  page.js("for (const head of document.querySelectorAll('#scan .scanhead[aria-expanded=false]')) head.click();"
          "for (const line of document.querySelectorAll('#scan .scanline button.plain[aria-expanded=false]')) line.click();"
          "return true;");
  return page.text("#scan");
}

// What no screen may say while the backup holds less than the plan, or can't be read.
const std::vector<std::string> kUntrueOfAnIncompleteBackup = {"Everything found is in the backup.", "All in the backup"};

void expect_none_of(const std::vector<std::string>& untrue, const std::string& scan, const std::string& when) {
  for (const std::string& words : untrue) EXPECT_EQ(scan.find(words), std::string::npos) << when << ": " << words << "\n" << scan;
}

int ticks(PageDriver& page) { return page.js("return document.querySelectorAll('#scan .mark.ok').length").get<int>(); }

// The phone list the program answers: one phone plugged in and copying, whose last copy went into
// the given folder; none for an empty path.
void list_phone_copied_into(PageDriver& page, const fs::path& folder) {
  ordered_json phones = ordered_json::array();
  if (!folder.empty()) {
    phones.push_back({{"key", "mac-ann"}, {"name", "Ann's phone"}, {"kind", "android"}, {"state", "ready"}, {"on", true},
                      {"last_ok", 1797000000}, {"folder", folder.string()}, {"last", {{"files", 2}, {"kept", 0}, {"media", 2}}}});
  }
  test::stub_command(page, "phone_look", ordered_json::object());
  test::stub_command(page, "phones", phones);
  page.run_page_timers();  // the phone poll reads the list again
  page.wait_for("!PH.looking && PH.list && PH.list.length === " + std::to_string(phones.size()));
}

// The scan of a place that holds no backup, first without a phone, then with one whose photos were
// copied into the given folder (another place).
void expect_nothing_called_backed_up(PageDriver& page, const std::string& when, const fs::path& phone_copied_into) {
  list_phone_copied_into(page, {});
  std::string scan = unfolded_scan(page);
  EXPECT_NE(scan.find("Nothing is in the backup yet. The first backup copies everything in your plan."), std::string::npos)
      << when << "\n" << scan;
  EXPECT_NE(scan.find("Not backed up yet"), std::string::npos) << when;
  EXPECT_NE(scan.find("Not yet: the next backup copies it"), std::string::npos) << when;
  list_phone_copied_into(page, phone_copied_into);
  scan = unfolded_scan(page);
  EXPECT_NE(scan.find("Plugged in \u00b7 photos not backed up yet"), std::string::npos) << when << "\n" << scan;
  expect_none_of(kUntrueBeforeABackup, scan, when);
  EXPECT_EQ(ticks(page), 0) << when;
  list_phone_copied_into(page, {});
}

void shoot_at_both_sizes(test::AppUnderTest& app, PageDriver& page, const std::string& name) {
  for (const test::WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    page.shot("truth/" + name + "-" + size.name);
  }
}

// Before setup, nothing is backed up and the scan says so: no tick, no "All in the backup".
TEST(PageBackedUpWords, BeforeSetupTheScanClaimsNothing) {
  test::AppUnderTest app;
  test::write_test_file(app.home() / "Pictures" / "cat.jpg", std::string(2000, 'c'));
  test::write_test_file(app.home() / "Documents" / "letter.txt", "Dear Ann\n");
  PageDriver page(app);
  test::accept_terms(page);
  page.wait_for("document.querySelector('#hero')");
  EXPECT_EQ(page.text("#hero h2"), "No backups yet");
  page.click("Look again", "#scan");
  expect_nothing_called_backed_up(page, "before setup", app.home() / "Elsewhere");
  shoot_at_both_sizes(app, page, "home-before-setup");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// The whole home folder in the plan: before the first backup nothing is called backed up, after it
// the scan and the folder finder say so, and after a switch to an empty drive nothing is again.
TEST(PageBackedUpWords, OnlyABackupInTheCurrentPlaceIsCalledBackedUp) {
  PageWorld world;
  world.write_settings({{"mode", "all"}, {"extra", ordered_json::array()}, {"freq", "manual"}});
  const fs::path empty = world.drive().parent_path() / "Empty Drive";
  fs::create_directories(empty);
  test::AppUnderTest app(world.env());
  test::write_test_file(app.home() / "Pictures" / "cat.jpg", std::string(2000, 'c'));
  test::write_test_file(app.home() / "Documents" / "letter.txt", "Dear Ann\n");
  // A rare name, so that the finder answers quickly.
  const fs::path recipes = app.home() / "Documents" / "Zyxwq recipes";
  test::write_test_file(recipes / "soup.txt", "leeks\n");
  PageDriver page(app);
  const auto finder_says = [&](const std::string& words) {
    page.click("Files on this Mac", "#nav");
    page.js("S.findRes = null; return true;");  // the answer of the last visit is not this one
    page.type("#find", "Zyxwq");
    // Other tests' home folders may hold one too: this home's row is the one that counts.
    const std::string row = "[...document.querySelectorAll('.found-row')].find((r) => r.innerText.includes(" +
                            test::js_text(recipes.string()) + "))";
    page.wait_for("!S.findBusy && S.findRes && " + row);
    EXPECT_EQ(page.js("const r = " + row + "; return r ? r.querySelector('.muted').innerText : 'no row'"), words);
    page.click("Home", "#nav");
  };

  page.click("Look again", "#scan");
  expect_nothing_called_backed_up(page, "before the first backup", world.drive() / "Somewhere else" / "Ann");
  finder_says("In your plan, not backed up yet");

  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  page.click("OK", ".note.result");
  list_phone_copied_into(page, world.backup_folder() / "Phones" / "Ann");
  std::string scan = unfolded_scan(page);
  EXPECT_NE(scan.find("Everything found is in "), std::string::npos) << scan;
  EXPECT_NE(scan.find("All in the backup"), std::string::npos) << scan;
  EXPECT_NE(scan.find("photos backed up"), std::string::npos) << scan;
  EXPECT_GT(ticks(page), 0);
  finder_says("Already backed up");
  list_phone_copied_into(page, {});
  shoot_at_both_sizes(app, page, "home-after-first-backup");

  test::keep_backup_in(page, empty, "Backups");
  page.wait_for("document.querySelector('#hero') && S.ov.place_last_ok === null");
  expect_nothing_called_backed_up(page, "after switching to an empty drive", world.backup_folder() / "Phones" / "Ann");
  finder_says("In your plan, not backed up yet");
  shoot_at_both_sizes(app, page, "home-after-switch-to-empty-drive");

  EXPECT_EQ(page.faults(), ordered_json::array());
}

// After a good backup the scan calls it complete only while it is: with files waiting for the next
// backup they are "in your plan", and after a backup the drive was pulled out of, it tells what is
// known of the backup instead.
TEST(PageBackedUpWords, ABackupBehindOrCutShortIsNotCalledComplete) {
  PageWorld world;
  test::SmallMount drive(world.drive(), "700m");  // room for the 512 MiB a backup keeps free
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  world.write_settings({{"mode", "all"}, {"extra", ordered_json::array()}, {"freq", "manual"}});
  // The computer's own disk is the test's: the empty folder a pulled-out drive leaves is on it.
  auto env = world.env();
  env[test::kSystemVolumeVariable] = world.data_dir().string();
  test::AppUnderTest app(env);
  const fs::path documents = app.home() / "Documents";
  test::write_test_file(documents / "letter.txt", "Dear Ann\n");
  PageDriver page(app);
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  page.click("OK", ".note.result");
  page.wait_for("!RP.busy && RP.data && RP.data.backup && RP.data.backup.compared && RP.data.backup.next_files === 0");
  std::string scan = unfolded_scan(page);
  EXPECT_NE(scan.find("Everything found is in the backup."), std::string::npos) << scan;
  EXPECT_NE(scan.find("All in the backup"), std::string::npos) << scan;

  for (int i = 0; i < 12; ++i) test::write_test_file(documents / ("note " + std::to_string(i) + ".txt"), "new\n");
  page.click("Look again", "#scan");
  page.wait_for("!RP.busy && RP.data && RP.data.backup && RP.data.backup.next_files === 12");
  scan = unfolded_scan(page);
  EXPECT_NE(scan.find("Everything found is in your backup plan. The next backup copies 12 new or changed files."), std::string::npos)
      << scan;
  EXPECT_NE(scan.find("In your plan: the next backup copies what is new or changed in it"), std::string::npos) << scan;
  expect_none_of(kUntrueOfAnIncompleteBackup, scan, "with 12 files waiting");
  EXPECT_EQ(ticks(page), 0);
  shoot_at_both_sizes(app, page, "home-files-waiting-for-the-next-backup");

  // The next backup: the drive is pulled out before it is done.
  test::write_test_file(documents / "film.mov", std::string(48 << 20, 'f'));  // copied in many steps
  app.pause_next_job();
  page.click("Back up now", "#hdract");
  page.wait_for("S.job && S.job.job.running && S.job.progress.paused");
  ASSERT_TRUE(drive.unmount_lazily());
  page.js("await QvShell.invoke('pause_job', { on: false }); return true;");
  page.wait_for("S.job && !S.job.job.running && S.job.job.error && S.ov.last && !S.ov.last.ok && !S.ov.dest.present");
  page.wait_for("!RP.busy && RP.data && RP.data.backup && !RP.data.backup.present");
  scan = unfolded_scan(page);
  const std::string good = page.js("return when(S.ov.place_last_ok.when)");
  const std::string failed = page.js("return when(S.ov.last.when)");
  EXPECT_NE(scan.find("Backup Drive is not plugged in. What the backup holds can't be checked until it is back. The last "
                      "backup that finished: " + good + ". The backup of " + failed +
                      " did not finish, so files may be missing from it."),
            std::string::npos)
      << scan;
  EXPECT_NE(scan.find("In your plan"), std::string::npos) << scan;
  EXPECT_NE(scan.find("Can't be checked now"), std::string::npos) << scan;
  expect_none_of(kUntrueOfAnIncompleteBackup, scan, "after the drive was pulled out");
  EXPECT_EQ(ticks(page), 0);
  shoot_at_both_sizes(app, page, "home-after-the-drive-was-pulled-out");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
