#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  for (const std::string& untrue : kUntrueBeforeABackup)
    EXPECT_EQ(scan.find(untrue), std::string::npos) << when << ": " << untrue << "\n" << scan;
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

}  // namespace
}  // namespace qv
