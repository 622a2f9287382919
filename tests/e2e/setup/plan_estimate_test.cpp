#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fakes/common/temp_folder.h"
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

}  // namespace
}  // namespace qv::test
