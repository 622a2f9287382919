#include <gtest/gtest.h>

#include <filesystem>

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

// Clicks the first element the selector finds whose text starts with the given words.
void click_starting(PageDriver& page, const std::string& selector, const std::string& words) {
  ASSERT_EQ(page.js("const e = [...document.querySelectorAll(" + test::js_text(selector) + ")].find((e) => e.textContent.startsWith(" +
                    test::js_text(words) + ")); if (!e) return false; e.click(); return true;"),
            true)
      << words;
}

// The scan of the computer on Home: a folder the backup leaves out is marked, and its one-click
// fix adds it to the plan.
TEST(PageScan, AFolderLeftOutIsMarkedAndAddedWithOneClick) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  const std::string pictures = (app.home() / "Pictures").string();  // a top folder of the home folder
  test::write_test_file(app.home() / "Pictures" / "cat.jpg", std::string(2000, 'c'));

  page.click("Look again", "#scan");
  page.wait_for("document.querySelector('#scan').innerText.includes('1 thing needs a look. It is marked below.')");
  EXPECT_FALSE(page.js("return document.querySelector('#scan').innerText.includes('Pictures')"));  // sections start folded

  click_starting(page, "#scan .scanhead", "Folders on this Mac1 needs a look");
  page.wait_for("qvButton('Add it', '#scan')");
  click_starting(page, "#scan .scanline button.plain", "Pictures");
  page.wait_for("document.querySelector('#scan .scandetail')");
  std::string detail = page.text("#scan .scandetail");
  EXPECT_NE(detail.find("This Mac only"), std::string::npos) << detail;
  EXPECT_NE(detail.find(pictures), std::string::npos) << detail;

  // The live phone line: no phone is plugged in.
  click_starting(page, "#scan .scanhead", "Phones");
  page.wait_for("document.querySelector('#scan').innerText.includes('No phone plugged in')");
  EXPECT_NE(page.text("#scan").find("Plug one in with its charging cable"), std::string::npos);

  page.click("Add it", "#scan");
  page.wait_for("document.querySelector('.layer')");
  EXPECT_EQ(page.text(".layer .dialog-text"), "Added. It is copied with the next backup.");
  page.click("OK", ".layer");
  EXPECT_EQ(world.read_settings()["picked"], ordered_json::array({"Pictures"}));
  // No backup has run yet: what the plan holds now is not called backed up.
  page.wait_for("document.querySelector('#scan').innerText.includes("
                "'Nothing is in the backup yet. The first backup copies everything in your plan.')");

  EXPECT_EQ(page.faults(), ordered_json::array());
}

// After a backup into a folder of the user's naming on one drive and a switch to another drive,
// Other drives offers the first drive's own folders, never the backup folder this program made,
// nor an older backup folder holding its older copies.
TEST(PageScan, OtherDrivesNeverOfferOurOwnBackupFolder) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  test::write_test_file(world.documents() / "letter.txt", "Dear Ann\n");
  const fs::path old_drive = world.drive().parent_path() / "Old Drive";
  test::SmallMount mount(old_drive, "700m");  // room for the 512 MiB a backup keeps free
  if (!mount.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  test::write_test_file(old_drive / "Holiday photos" / "beach.jpg", "sand");
  test::write_test_file(old_drive / "Quorvale Backup 11-02-2026" / "Older copies" / "2026-11-02 09.00 AM" / "old.txt", "old");
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, old_drive, "Family Backup");
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  page.click("OK", ".note.result");
  test::keep_backup_in(page, world.drive(), PageWorld::kBackupFolder);

  page.click("Look again", "#scan");
  page.wait_for("!RP.busy && RP.data && RP.data.lines.some((l) => l.section === 'drives')");
  const ordered_json drives = page.js("return RP.data.lines.filter((l) => l.section === 'drives')");
  ASSERT_EQ(drives.size(), 1u) << drives.dump();
  EXPECT_EQ(drives[0]["summary"], "1 folder not in the backup");
  EXPECT_EQ(drives[0]["facts"][0], ordered_json::array({"Folders", "Holiday photos"}));
  click_starting(page, "#scan .scanhead", "Other drives");
  page.wait_for("document.querySelector('#scan').innerText.includes('Add this drive')");
  const std::string scan = page.text("#scan");
  EXPECT_EQ(scan.find("Family Backup"), std::string::npos) << scan;
  EXPECT_EQ(scan.find("Quorvale Backup 11-02-2026"), std::string::npos) << scan;
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// Folders unticked on Files on this Mac: once the change is stored, Home's scan looks again and
// marks them, instead of telling the plan as it was.
TEST(PageScan, APlanChangeIsToldOnHomeOnceItIsSaved) {
  PageWorld world;
  world.write_settings({{"picked", {"Documents", "Music", "Movies"}}, {"extra", ordered_json::array()}, {"freq", "manual"}});
  test::AppUnderTest app(world.env());
  for (const char* folder : {"Documents", "Music", "Movies"})
    test::write_test_file(app.home() / folder / "a.txt", std::string("in ") + folder);
  PageDriver page(app);
  test::run_backup_from_home(page);
  page.wait_for("!RP.busy && RP.data && document.querySelector('#scan').innerText.includes('Everything found is in the backup.')");

  page.click("Files on this Mac", "#nav");
  page.wait_for("document.querySelector('.folder-list')");
  click_starting(page, ".folder-row", "Music");
  click_starting(page, ".folder-row", "Movies");
  page.wait_for("(await QvShell.invoke('overview')).settings.picked.join() === 'Documents'");
  page.click("Home", "#nav");
  page.wait_for("!RP.busy && RP.data && document.querySelector('#scan').innerText.includes('2 things need a look.')");
  EXPECT_EQ(page.text("#scan").find("Everything found is in"), std::string::npos) << page.text("#scan");
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// The count of things that need a look shows within the first screen at both window sizes: beside
// Home when the panel fits there, at the top of Home when the panel goes below it.
TEST(PageScan, TheNeedsALookCountIsInTheFirstScreenAtBothSizes) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  test::write_test_file(app.home() / "Pictures" / "cat.jpg", std::string(2000, 'c'));  // not in the plan
  PageDriver page(app);
  page.click("Look again", "#scan");
  page.wait_for("!RP.busy && RP.data && document.querySelector('#scan').innerText.includes('1 thing needs a look.')");
  // The lowest point of the first element the selector finds whose text holds the words, on screen.
  const auto shown_within_first_screen = [&](const std::string& selector, const std::string& words) {
    return page.js("const e = [...document.querySelectorAll(" + test::js_text(selector) + ")].find((e) => e.innerText.includes(" +
                   test::js_text(words) + ") && e.getBoundingClientRect().height > 0);"
                   "return !!e && e.getBoundingClientRect().bottom <= window.innerHeight;") == true;
  };
  for (const test::WindowSize& size : test::kWindowSizes) {
    SCOPED_TRACE(size.name);
    test::resize_window(app, page, size);
    const bool narrow = size.width < 1000;
    EXPECT_TRUE(shown_within_first_screen(narrow ? ".note.scan-alert" : "#scan .note", narrow ? "1 thing on this Mac needs a look."
                                                                                           : "1 thing needs a look."));
    EXPECT_EQ(page.js("return getComputedStyle(document.querySelector('.note.scan-alert')).display === 'none'"), !narrow);
    EXPECT_EQ(test::layout_faults(page), ordered_json::array());
    page.shot(std::string("truth/needs-a-look-") + size.name);
    if (narrow) {
      page.click("Show me", ".note.scan-alert");
      page.wait_for("document.querySelector('#scan').getBoundingClientRect().top < window.innerHeight / 2");
    }
  }
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
