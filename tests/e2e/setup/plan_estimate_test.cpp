#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fakes/common/temp_folder.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/page/stick.h"
#include "fakes/setup/setup_page.h"
#include "fakes/shell/app_under_test.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The estimate panel's figures once the plan shown is measured.
std::pair<std::string, std::string> measured_estimate(PageDriver& page) {
  page.wait_for("document.querySelector('#estimate:not(.measuring)')");
  return {page.text("#estimate .est-files"), page.text("#estimate .est-size")};
}

std::string files_text(uint64_t files) { return std::to_string(files) + (files == 1 ? " file" : " files"); }

// The whole user folder planned, with files at its top beside its folders, hidden ones among them,
// and entries a backup never copies: the first-setup estimate is what the first backup copies, and
// Files on this Mac counts a hidden file added at the top afterwards. (The session bus of the
// window's libraries keeps a file in the user folder too, so the count is read, not fixed.)
TEST(PlanEstimate, TheWholeUserFolderIsEstimatedAsTheFirstBackupCopiesIt) {
  TempFolder outside("qv-estimate-outside");
  fs::create_directories(outside / "Backups");
  write_test_file(outside / "elsewhere.txt", "not in the user folder");
  // A user folder of the test's own: the web view keeps its files in the program's.
  TempFolder user_folder("qv-estimate-home");
  const fs::path home = user_folder.path();
  write_test_file(home / "Documents/letter.txt", std::string(1500, 'l'));
  write_test_file(home / "Pictures/beach.jpg", std::string(4000, 'p'));
  // At the top of the user folder: copied.
  write_test_file(home / ".zshrc", std::string(300, 'z'));
  write_test_file(home / ".gitconfig", std::string(200, 'g'));
  write_test_file(home / "todo.txt", std::string(100, 't'));
  write_test_file(home / ".ssh/config", std::string(250, 's'));
  // Never copied: junk, the skipped folders of the user folder, links and pipes.
  write_test_file(home / ".DS_Store", "finder");
  write_test_file(home / "Documents/~$letter.docx", "lock");
  write_test_file(home / "Library/Preferences/app.plist", "settings");
  write_test_file(home / ".cache/pip/wheel", "cache");
  fs::create_symlink(outside / "elsewhere.txt", home / "elsewhere.txt");
  ASSERT_EQ(::mkfifo((home / "Documents/pipe").c_str(), 0600), 0);

  AppUnderTest app({{"HOME", home.string()}});
  PageDriver page(app);
  accept_terms(page);
  press(page, "#hdract button");  // "Set up a backup"
  page.wait_for("S.setup === 1 && S.screen === 'files' && S.folders");
  EXPECT_EQ(page.js("return S.ov.settings.mode"), "all");
  const auto [planned_files, planned_size] = measured_estimate(page);
  const uint64_t planned = std::stoull(planned_files);

  press(page, "#wizard-next");
  page.wait_for("S.setup === 2 && S.screen === 'dest' && S.drives && S.clouds");
  stub_folder_picker(page, (outside / "Backups").string());
  press(page, "#pick-drive-folder");
  page.wait_for("S.destPick");
  press(page, "#use-dest");
  page.wait_for("S.ov.settings.dest && !S.destPick");
  dismiss_message(page, "");
  page.wait_for("!document.querySelector('#wizard-next').disabled");
  press(page, "#wizard-next");
  page.wait_for("S.setup === 3 && S.screen === 'schedule'");
  press(page, "#wizard-next");  // "Finish and back up now"
  page.wait_for("S.setup === 0 && S.job && S.job.job.kind === 'backup'", 30000);
  page.wait_for("S.job && !S.job.job.running", 60000);

  const json run = page.js("return (await QvShell.invoke('history', {}))[0]");
  ASSERT_EQ(run["ok"], true) << run;
  EXPECT_EQ(files_text(run["files_new"].get<uint64_t>()), planned_files) << run;
  EXPECT_EQ(page.js("return size(" + run["bytes_added"].dump() + ")"), planned_size) << run;
  const fs::path backup = outside / "Backups" / page.js("return S.ov.settings.dest.folder").get<std::string>();
  for (const char* copied : {".zshrc", ".gitconfig", "todo.txt", ".ssh/config", "Documents/letter.txt"})
    EXPECT_TRUE(fs::is_regular_file(backup / copied)) << copied;
  for (const char* skipped : {".DS_Store", "Documents/~$letter.docx", "Documents/pipe", "Library", ".cache", "elsewhere.txt"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup / skipped))) << skipped;

  write_test_file(home / ".profile", std::string(120, 'p'));
  page.click("Files on this Mac", "#nav");
  page.wait_for("document.querySelector('#estimate:not(.measuring)') && document.querySelector('#estimate .est-files').textContent === " +
                js_text(files_text(planned + 1)));
  EXPECT_EQ(page.faults(), json::array());
}


// Files on this Mac once the plan is measured and the fit told: the estimate panel's text.
std::string told_estimate(PageDriver& page) {
  page.click("Files on this Mac", "#nav");
  page.wait_for("S.screen === 'files' && document.querySelector('#estimate:not(.measuring) .est-fit') && "
                "document.querySelector('#estimate .est-fit').textContent !== ''");
  return page.text("#estimate");
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A stick with 30 MB to copy and less than that beyond the 512 MiB a backup keeps free: the estimate
// says it is too big in the backup's own words, at both sizes, before "Back up now" and after its
// refusal; once the plan is smaller it fits, with what is spare beyond the room kept free.
TEST(PlanEstimate, TheFitIsTheBackupsOwnRoomRule) {
  PageWorld world;
  Stick stick(world, DriveKind::tmpfs, 540);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  write_test_file(world.documents() / "Holiday.mov", std::string(30 << 20, 'f'));
  AppUnderTest app(world.env());
  PageDriver page(app);
  keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);

  for (const WindowSize& size : kWindowSizes) {
    resize_window(app, page, size);
    const std::string estimate = told_estimate(page);
    EXPECT_TRUE(has(estimate, "Too big for Stick. It needs about ")) << size.name << "\n" << estimate;
    EXPECT_TRUE(has(estimate, " to copy and 537 MB kept free, while the drive has ")) << estimate;
    EXPECT_FALSE(has(estimate, "Fits on")) << estimate;
    EXPECT_EQ(layout_faults(page), json::array()) << size.name;
    page.js("document.querySelector('#estimate').scrollIntoView({ block: 'nearest' }); return true;");
    page.shot("setup/estimate-too-big-" + std::string(size.name));
  }

  page.click("Home", "#nav");
  page.click("Back up now", "#hdract");
  // Its end read (the sizes measured before it are forgotten then).
  page.wait_for("S.job && S.job.job.kind === 'backup' && !S.job.job.running && S.job.job.error && !S.sizes");
  const std::string refusal = page.js("return S.job.job.error");
  ASSERT_TRUE(has(refusal, "Stick does not have room for this backup. ")) << refusal;
  const std::string estimate = told_estimate(page);
  const std::string shortfall = page.js("return S.plan.answer.room.shortfall");
  EXPECT_TRUE(has(refusal, shortfall)) << refusal << "\n" << shortfall;
  EXPECT_TRUE(has(estimate, "Too big for Stick. " + shortfall)) << estimate;

  std::filesystem::remove(world.documents() / "Holiday.mov");
  write_test_file(world.documents() / "letter.txt", std::string(1 << 20, 'l'));
  page.click("Home", "#nav");
  run_backup_from_home(page);
  const std::string fits = told_estimate(page);
  const uint64_t spare = stick.free_bytes() - (512ull << 20);
  EXPECT_TRUE(has(fits, "Fits on Stick with " + page.js("return size(" + std::to_string(spare) + ")").get<std::string>() +
                            " to spare, beyond the 537 MB each backup leaves free."))
      << fits;
  EXPECT_EQ(page.faults(), json::array());
}

// After good backups, with the drive out, the estimate tells the backup already made: never that the
// first backup copies everything.
TEST(PlanEstimate, WithTheDriveOutTheEstimateTellsTheBackupAlreadyMade) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  write_test_file(world.documents() / "letter.txt", "Dear Ann\n");
  AppUnderTest app(world.env());
  PageDriver page(app);
  run_backup_from_home(page);
  EXPECT_TRUE(has(told_estimate(page), "The backup on Backup Drive already holds "));

  std::filesystem::rename(world.drive(), world.unplugged_drive());
  page.run_page_timers();  // the overview is read again
  page.wait_for("!S.ov.dest.present");
  const std::string finished = page.js("return when(S.ov.place_last_ok.when)");
  for (const WindowSize& size : kWindowSizes) {
    resize_window(app, page, size);
    const std::string estimate = told_estimate(page);
    EXPECT_TRUE(has(estimate, "The last backup on Backup Drive finished " + finished +
                                  ". Each backup copies only new and changed files."))
        << size.name << "\n" << estimate;
    EXPECT_FALSE(has(estimate, "The first backup copies all of it.")) << estimate;
    EXPECT_EQ(layout_faults(page), json::array()) << size.name;
    page.js("document.querySelector('#estimate').scrollIntoView({ block: 'nearest' }); return true;");
    page.shot("setup/estimate-drive-out-" + std::string(size.name));
  }
  EXPECT_EQ(page.faults(), json::array());
}

}  // namespace
}  // namespace qv::test
