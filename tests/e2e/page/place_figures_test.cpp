#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/common/eventually.h"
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

void back_up_now(PageDriver& page) {
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('finished')");
  page.click("OK", ".note.result");
}

// Files on this Mac once every folder is measured: the estimate panel's text.
std::string measured_estimate(PageDriver& page) {
  page.click("Files on this Mac", "#nav");
  page.wait_for("S.folders && S.sizes && Object.values(S.sizes).every(Boolean) && document.querySelector('#estimate:not(.measuring)')");
  return page.text("#estimate");
}

// Where it is kept shows one free space for the drive of the backup: the row's is the note's, not
// that of a drive list read earlier.
TEST(PagePlaceFigures, WhereItIsKeptShowsOneFreeSpaceForTheDrive) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("S.ov && S.ov.dest && S.ov.dest.present");
  // The drive as a drive list read a while ago had it (a plain folder here is no mount point, so
  // the program's own list leaves it out).
  ordered_json drives = page.js("return await QvShell.invoke('drives', {})");
  drives.push_back({{"root", world.drive().string()}, {"letter", ""}, {"label", PageWorld::kDriveLabel},
                    {"kind", "removable"}, {"total", 4'000'000'000}, {"free", 1'800'000'000}, {"is_system", false}});
  test::stub_command(page, "drives", drives);
  page.click("Where it is kept", "#nav");
  page.wait_for("S.drives && S.clouds && document.querySelector('#current-place') && document.querySelector('.note.green')");
  const std::string free = page.js("return size(S.ov.dest.free)");
  EXPECT_EQ(page.text(".note.green"), "Backups go to Backup Drive (" + free + " free).");
  const std::string row = page.text("[data-root=" + test::js_text(world.drive().string()) + "]");
  EXPECT_NE(row.find(free + " free of "), std::string::npos) << row;
  EXPECT_EQ(row.find("1.8 GB free"), std::string::npos) << row;
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Where it is kept reads the other drives again each time it opens: files copied onto one since
// show in its free space.
TEST(PagePlaceFigures, WhereItIsKeptReadsTheOtherDrivesAgainWhenItOpens) {
  PageWorld world;
  world.write_settings();
  const fs::path other = world.drive().parent_path() / "Photo Drive";
  test::SmallMount mount(other, "64m");
  if (!mount.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  const std::string row = "document.querySelector(" + test::js_text("[data-root=" + test::js_text(other.string()) + "]") + ")";
  const auto wait_for_free_shown = [&] {
    const std::string free = page.js("return size(" + std::to_string(fs::space(other).available) + ")");
    page.wait_for(row + " && " + row + ".innerText.includes(" + test::js_text("USB drive \u00b7 " + free + " free of ") + ")");
  };
  page.click("Where it is kept", "#nav");
  wait_for_free_shown();
  page.click("Home", "#nav");

  test::write_test_file(other / "Holiday.mov", std::string(20 << 20, 'h'));
  page.click("Where it is kept", "#nav");
  wait_for_free_shown();
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Files on this Mac measures again after a backup and after a change of place, and data already on
// the drive is neither "too big" for it nor copied "all" again.
TEST(PagePlaceFigures, FilesOnThisMacMeasuresAgainAndCountsWhatTheDriveHolds) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  test::write_test_file(world.documents() / "letter.txt", std::string(1000, 'l'));
  const fs::path empty = world.drive().parent_path() / "Empty Drive";
  fs::create_directories(empty);
  test::AppUnderTest app(world.env());
  PageDriver page(app);

  std::string estimate = measured_estimate(page);
  EXPECT_NE(estimate.find("\n1 file\n"), std::string::npos) << estimate;
  EXPECT_EQ(estimate.find("1 files"), std::string::npos) << estimate;
  EXPECT_NE(estimate.find("The first backup copies all of it."), std::string::npos) << estimate;

  test::write_test_file(world.documents() / "budget.txt", std::string(3000, 'b'));
  page.click("Home", "#nav");
  back_up_now(page);
  // The backup's size is measured in the background: the page has it at a later look.
  ASSERT_TRUE(test::eventually([&] {
    page.run_page_timers();
    return page.js("return !!(S.ov && S.ov.dest && S.ov.dest.used_at && !S.ov.dest.used_measuring)") == true;
  }));
  estimate = measured_estimate(page);
  EXPECT_NE(estimate.find("\n2 files\n"), std::string::npos) << estimate;
  EXPECT_EQ(estimate.find("The first backup copies all of it."), std::string::npos) << estimate;
  EXPECT_NE(estimate.find("The backup on Backup Drive already holds "), std::string::npos) << estimate;
  // A drive with less free space than the chosen folders hold, all of which it holds already.
  page.js("S.ov.dest.free = 1000; renderShell(); return true;");
  estimate = page.text("#estimate");
  EXPECT_EQ(estimate.find("Too big for Backup Drive"), std::string::npos) << estimate;
  EXPECT_NE(estimate.find("Fits on Backup Drive"), std::string::npos) << estimate;
  page.run_page_timers();  // the overview is read again

  test::write_test_file(world.documents() / "recipes.txt", std::string(2000, 'r'));
  page.click("Home", "#nav");
  test::keep_backup_in(page, empty, "Backups");
  estimate = measured_estimate(page);
  EXPECT_NE(estimate.find("\n3 files\n"), std::string::npos) << estimate;
  EXPECT_NE(estimate.find("The first backup copies all of it."), std::string::npos) << estimate;
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Files brought back onto the Desktop are new files for the next backup: Home measures again.
TEST(PagePlaceFigures, HomeMeasuresTheNextBackupAgainAfterARestore) {
  PageWorld world;
  world.write_settings({{"mode", "all"}, {"extra", ordered_json::array()}, {"freq", "manual"}});
  test::AppUnderTest app(world.env());
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    test::write_test_file(app.home() / "Documents" / "Zyxwq letters" / name, std::string(4000, 'x'));
  PageDriver page(app);
  back_up_now(page);
  page.wait_for("!RP.busy && RP.data && RP.data.backup");
  const int before = page.js("return RP.data.backup.next_files").get<int>();

  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#foldercard .entries .entry')");
  page.click("Documents", "#foldercard .entries");
  page.wait_for("document.querySelector('#foldercard .trail').innerText.includes('Documents') && document.querySelector('#foldercard .entry')");
  page.click("Zyxwq letters", "#foldercard .entries");
  page.wait_for("document.querySelector('#foldercard .trail').innerText.includes('Zyxwq') && document.querySelector('#foldercard .entry')");
  page.click("Get this whole folder back", "#foldercard");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('3 files are back.')");
  page.click("OK", ".note.result");
  page.click("Home", "#nav");
  page.wait_for("!RP.busy && RP.data && RP.data.backup && RP.data.backup.next_files >= " + std::to_string(before + 3));
  const int after = page.js("return RP.data.backup.next_files").get<int>();
  page.wait_for("document.querySelector('#hero .estimate')");
  EXPECT_NE(page.text("#hero .estimate").find("The next backup copies " + std::to_string(after) + " files"), std::string::npos)
      << page.text("#hero .estimate");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// The next backup's count on Home follows files added to the plan's folders after it was made, deep
// or not, at the page's own tick and at a click on Home, and says when it was counted; with nothing
// changed the program answers the count it holds.
TEST(PagePlaceFigures, HomeCountsTheNextBackupAgainWhenThePlanFoldersChange) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  test::write_test_file(world.documents() / "notes.txt", "notes\n");
  test::write_test_file(world.documents() / "Letters" / "2024" / "ann.txt", "Dear Ann\n");
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  back_up_now(page);
  page.wait_for("!RP.busy && RP.data && RP.data.backup && RP.data.backup.compared && RP.data.backup.next_files === 0");
  const auto counted = [&](const std::string& start) {
    page.wait_for("!RP.busy && document.querySelector('#hero .estimate') && "
                  "document.querySelector('#hero .estimate').textContent.startsWith(" + test::js_text(start) + ")");
    const std::string made = page.js("return when(RP.data.made)");
    EXPECT_EQ(page.text("#hero .estimate"), start + ", counted " + made + ".");
  };

  test::write_test_file(world.documents() / "Holiday.mov", std::string(200'000, 'h'));
  page.run_page_timers();  // the overview's tick
  counted("The next backup copies 1 file (200 KB)");

  test::write_test_file(world.documents() / "Letters" / "2024" / "bob.txt", std::string(3000, 'b'));
  page.click("Files on this Mac", "#nav");
  page.click("Home", "#nav");
  counted("The next backup copies 2 files (203 KB)");

  // Nothing changed: the count held is answered as it is.
  const std::string shown = page.js("return JSON.stringify(RP.data)");
  const size_t asked = page.calls("data_report").size();
  page.run_page_timers();
  page.wait_for("!RP.checking && !RP.busy && qvWatch.calls.filter((c) => c.name === 'data_report').length > " +
                std::to_string(asked));
  EXPECT_EQ(page.js("return JSON.stringify(RP.data)"), shown);
  for (const test::WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << size.name;
    page.shot("home-next-backup-counted-" + std::string(size.name));
  }
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Home never waits for a walk of the backup folder. While its size is first measured the overview
// answers at once, to many callers, and Home says so in plain words; one walk runs. After a backup
// Home tells the last size with when it was measured while a newer one is on its way. The walks
// are held by the test, so each state stays until it has been looked at, at both window sizes.
TEST(PagePlaceFigures, HomeTellsTheBackupSizeWithoutWaitingForAWalkOfIt) {
  PageWorld world;
  world.write_settings({{"freq", "manual"}});
  test::write_test_file(world.backup_folder() / "old.bin", std::string(3'000'000, 'o'));
  world.keep_backup_folder_as_ours();
  test::write_test_file(world.documents() / "film.bin", std::string(2'000'000, 'f'));
  auto env = world.env();
  env["QV_TEST_HOLD_FOLDER_WALKS"] = "1";
  test::AppUnderTest app(env);
  PageDriver page(app);
  const auto hero_tells = [&](const std::string& words) {
    page.wait_for("document.querySelector('#hero') && document.querySelector('#hero').innerText.includes(" + test::js_text(words) + ")");
  };
  const auto look_at_both_sizes = [&](const std::string& name) {
    for (const test::WindowSize& size : test::kWindowSizes) {
      SCOPED_TRACE(size.name);
      test::resize_window(app, page, size);
      EXPECT_EQ(test::layout_faults(page), ordered_json::array());
      page.shot("place/" + name + "-" + size.name);
    }
  };

  hero_tells("How much room the backup uses is being measured");
  const ordered_json answers =
      page.js("return (await Promise.all([...Array(8)].map(() => QvShell.invoke('overview')))).map((o) => o.dest)");
  ASSERT_EQ(answers.size(), 8u);
  for (const ordered_json& dest : answers) {
    EXPECT_EQ(dest["exists"], true) << dest;
    EXPECT_EQ(dest["used_at"], 0) << dest;
    EXPECT_EQ(dest["used_measuring"], true) << dest;
  }
  const auto expect_one_walk_of = [&](int started) {
    EXPECT_EQ(app.folder_walks().started, started);
    EXPECT_EQ(app.folder_walks().running, 1);
  };
  // The walk ends; Home tells its figure at its next look.
  const auto let_the_walk_end_and_see = [&](const std::string& words) {
    app.hold_folder_walks(false);
    ASSERT_TRUE(test::eventually([&] { return app.folder_walks().running == 0; }));
    page.run_page_timers();
    hero_tells(words);
  };
  expect_one_walk_of(1);
  look_at_both_sizes("size-measuring");
  let_the_walk_end_and_see("The backup uses 3 MB");

  app.hold_folder_walks(true);
  test::run_backup_from_home(page);
  hero_tells("; measuring again)");
  EXPECT_NE(page.text("#hero").find("The backup uses 3 MB (measured Today "), std::string::npos) << page.text("#hero");
  expect_one_walk_of(2);
  look_at_both_sizes("size-measuring-again");
  let_the_walk_end_and_see("The backup uses 5 MB");
  EXPECT_EQ(page.text("#hero").find("measuring"), std::string::npos) << page.text("#hero");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
