#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/common/temp_folder.h"
#include "fakes/setup/setup_page.h"
#include "fakes/shell/app_under_test.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

void file_of(const fs::path& path, size_t bytes) { write_test_file(path, std::string(bytes, 'x')); }

TEST(SetupWizard, FreshDataWalksThreeStepsStoresThePlanAndStartsTheFirstBackup) {
  TempFolder outside("qv-setup-outside");
  AppUnderTest app;
  const fs::path home = app.home();
  // Standard folders that exist (Movies is the Mac's Videos), one that does not (Desktop), one of the user's own.
  file_of(home / "Documents/a.txt", 1000);
  file_of(home / "Documents/Deep/b.txt", 1000);
  file_of(home / "Pictures/p.jpg", 1000);
  file_of(home / "Movies/m.mov", 1000);
  fs::create_directories(home / "Music");
  file_of(home / "Taxes/2025.pdf", 1000);
  fs::create_directories(home / "Old PC notes");  // a name, never passed through the Mac words
  file_of(outside / "Projects/plan.txt", 1000);
  file_of(outside / "Projects/Old/old.txt", 1000);
  fs::create_directories(outside / "Backups");

  PageDriver page(app);
  accept_terms(page);
  press(page, "#hdract button");  // "Set up a backup"
  page.wait_for("S.setup === 1 && S.screen === 'files' && S.folders && S.folders.length > 0");
  EXPECT_EQ(page.text(".stepper .step.current .step-label"), "What to back up");
  page.wait_for("document.querySelector('.folder-list')");
  EXPECT_NE(page.text(".folder-list").find("Old PC notes"), std::string::npos);

  // Whole user folder: a folder from inside it is refused as an extra.
  EXPECT_EQ(page.js("return S.ov.settings.mode"), "all");
  stub_folder_picker(page, (home / "Taxes").string());
  press(page, "#add-extra");
  dismiss_message(page, "That folder is already in your user folder, so the backup copies it.");
  EXPECT_EQ(page.js("return S.ov.settings.extra"), json::array());
  // A folder in a place that backup skips (~/Library) is added, then removed again.
  const fs::path dropbox = home / "Library/CloudStorage/Dropbox";
  fs::create_directories(dropbox);
  stub_folder_picker(page, dropbox.string());
  press(page, "#add-extra");
  page.wait_for("S.ov.settings.extra.length === 1");
  EXPECT_EQ(page.js("return S.ov.settings.extra"), json::array({dropbox.string()}));
  page.click("Remove", ".extra-row");
  EXPECT_EQ(page.js("return S.ov.settings.extra"), json::array());
  // Cancelling the dialog changes nothing.
  stub_folder_picker(page, std::nullopt);
  press(page, "#add-extra");
  EXPECT_EQ(page.js("return S.ov.settings.extra"), json::array());

  // Picking folders ticks only the standard ones that exist.
  press(page, "#mode-pick");
  json picked = page.js("return S.ov.settings.picked.slice().sort()");
  EXPECT_EQ(picked, (json{"Documents", "Movies", "Music", "Pictures"}));
  // Back to the whole folder and to picking again: the ticks stay as they were.
  press(page, "#mode-all");
  EXPECT_EQ(page.js("return S.ov.settings.picked.slice().sort()"), picked);
  press(page, "#mode-pick");
  EXPECT_EQ(page.js("return S.ov.settings.picked.slice().sort()"), picked);
  // With nothing ticked and no extra folder there is nothing to back up: no next step.
  page.js("S.ov.settings.picked = []; renderShell(); return true;");
  EXPECT_EQ(page.js("return document.querySelector('#wizard-next').disabled"), true);
  page.js("S.ov.settings.picked = " + picked.dump() + "; renderShell(); return true;");
  // A folder found right in the user folder is added by ticking its name, not as an extra path.
  page.type("#find", "Taxe");
  page.wait_for("document.querySelector('#find-status').textContent === '1 folder found.'");
  page.click("Add", ".found-row");
  EXPECT_EQ(page.js("return S.ov.settings.picked.includes('Taxes') && S.ov.settings.extra.length === 0"), true);
  EXPECT_EQ(page.text(".found-row .found-added"), "Added Remove");
  page.click("Remove", ".found-row");
  EXPECT_EQ(page.js("return S.ov.settings.picked.includes('Taxes')"), false);
  // A search that finds nothing names what was typed.
  page.type("#find", "Qvzzx");
  page.wait_for("document.querySelector('#find-status').textContent.startsWith('No folders')");
  EXPECT_TRUE(page.text("#find-status").starts_with("No folders called \"Qvzzx\" found. "))
      << page.text("#find-status");

  // Nested extras, and an extra inside a ticked folder, count once in the estimate.
  for (const fs::path& extra : {outside / "Projects", outside / "Projects/Old", home / "Documents/Deep"}) {
    stub_folder_picker(page, extra.string());
    press(page, "#add-extra");
  }
  EXPECT_EQ(page.js("return S.ov.settings.extra.length"), 3);
  page.wait_for("document.querySelector('#estimate:not(.measuring)')");
  // Documents 2 + Pictures 1 + Movies 1 + Projects 2 (Old inside it, Deep inside Documents).
  EXPECT_EQ(page.text("#estimate .est-files"), "6 files");
  EXPECT_EQ(page.text("#estimate .est-size"), "6 KB");
  EXPECT_EQ(page.text("#estimate .est-fit"), "Pick a drive in the next step.");
  app.shot("setup/1-what-to-back-up");

  // The stored plan matches what the screen shows.
  json stored = stored_settings(page);
  EXPECT_EQ(stored["mode"], "pick");
  EXPECT_EQ(stored["extra"].size(), 3u);

  press(page, "#wizard-next");
  page.wait_for("S.setup === 2 && S.screen === 'dest'");
  EXPECT_EQ(page.js("return document.querySelector('#wizard-next').disabled"), true);  // no place yet
  page.click("Back", ".wizard-foot");
  page.wait_for("S.setup === 1 && S.screen === 'files'");
  press(page, "#wizard-next");
  page.wait_for("S.setup === 2 && S.screen === 'dest'");
  page.wait_for("S.drives && S.clouds");
  stub_folder_picker(page, (outside / "Backups").string());
  press(page, "#pick-drive-folder");
  page.wait_for("S.destPick");
  EXPECT_EQ(page.text("#new-place h3"), "Use Backups on this Mac");
  page.type("#newfolder", "  Family  ");
  EXPECT_EQ(page.text("#new-path"), (outside / "Backups/Family").string());
  EXPECT_TRUE(exists(page, "#new-place .note.red"));  // a folder on the computer's own drive
  app.shot("setup/2-where-to-keep-it");
  press(page, "#use-dest");
  page.wait_for("S.ov.settings.dest && !S.destPick");
  dismiss_message(page, "");
  EXPECT_EQ(stored_settings(page)["dest"],
            (json{{"root", (outside / "Backups").string()}, {"kind", "folder"}, {"label", "Backups on this Mac"},
                  {"folder", "Family"}}));
  page.wait_for("!document.querySelector('#wizard-next').disabled");

  press(page, "#wizard-next");
  page.wait_for("S.setup === 3 && S.screen === 'schedule'");
  EXPECT_EQ(page.js("return [...document.querySelectorAll('.stepper .step.done')].length"), 2);
  app.shot("setup/3-when-it-runs");
  // A plan that cannot be stored keeps the wizard open and starts nothing.
  refuse_command(page, "save_settings", "The disk is full (os error 28)");
  press(page, "#wizard-next");  // "Finish and back up now"
  dismiss_message(page, "The disk is full (os error 28)");
  EXPECT_EQ(page.js("return [S.setup, S.ov.settings.setup_done, !document.querySelector('#wizard-next').disabled]"),
            (json{3, false, true}));
  EXPECT_EQ(page.calls("start_backup").size(), 0u);
  unstub_command(page, "save_settings");
  press(page, "#wizard-next");
  page.wait_for("S.setup === 0 && S.job && S.job.job.kind === 'backup'", 30000);
  EXPECT_EQ(stored_settings(page)["setup_done"], true);
  page.wait_for("S.job && !S.job.job.running", 60000);
  app.shot("setup/4-first-backup");
  EXPECT_TRUE(fs::exists(outside / "Backups/Family"));
  EXPECT_EQ(page.faults(), json::array());
}

}  // namespace
}  // namespace qv::test
