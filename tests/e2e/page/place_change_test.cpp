#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/engine/small_mount.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kHero = "(document.querySelector('#hero') ? document.querySelector('#hero').innerText : '')";
constexpr const char* kRecent = "(document.querySelector('#recentcard') ? document.querySelector('#recentcard').innerText : '')";

void back_up(PageDriver& page) {
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  page.click("OK", ".note.result");
}

void rename_backup_folder(PageDriver& page, const std::string& name) {
  page.click("Where it is kept", "#nav");
  page.wait_for("document.querySelector('#renamefolder')");
  page.type("#renamefolder", name);
  test::press(page, "#rename");
  test::dismiss_message(page, name);
  page.click("Home", "#nav");
}

// The names of the files Home lists as recently saved.
ordered_json recent_names(PageDriver& page) {
  return page.js("return [...document.querySelectorAll('#recentcard .filelist .filename b')].map((b) => b.textContent).sort()");
}

// Home after the backup moves to an empty drive, and back: every fact about the place is the new
// place's, and the old drive's search results are gone.
TEST(PagePlaceChange, HomeTellsTheNewPlaceAndForgetsWhatTheOldOneHeld) {
  PageWorld world;
  test::write_test_file(world.documents() / "PC notes.txt", "notes\n");
  world.write_settings({{"freq", "manual"}});
  const fs::path empty = world.drive().parent_path() / "Empty Drive";
  fs::create_directories(empty);
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result')");
  page.click("OK", ".note.result");
  page.wait_for("document.querySelector('#filefind') && !document.querySelector('#filefind').disabled");
  page.type("#filefind", "notes");
  page.wait_for("document.querySelector('#findres').innerText.includes('1 file found.')");
  page.wait_for("document.querySelector('#recentcard') && !RP.busy && RP.data");

  test::keep_backup_in(page, empty, "Backups");
  page.wait_for("document.querySelector('#hero') && !RP.busy && RP.data");
  EXPECT_EQ(page.text("#chip"), "No backup yet");
  EXPECT_EQ(page.js("return " + std::string(kHero) + ".split('\\n')[0]"), "No backup has run yet");
  EXPECT_EQ(page.js("return document.querySelector('#filefind').disabled"), true);
  EXPECT_EQ(page.text("#findres"), "Once the first backup has run, you can find any file in it here.");
  EXPECT_FALSE(page.js("return !!document.querySelector('#recentcard')"));
  // The estimate is the new place's: nothing is copied there yet.
  EXPECT_NE(page.text("#hero").find("The next backup copies 1 file"), std::string::npos) << page.text("#hero");

  // Back to the drive that holds the backup: protected again, and the finder answers from it.
  test::keep_backup_in(page, world.drive(), PageWorld::kBackupFolder);
  page.wait_for("document.querySelector('#findres') && document.querySelector('#findres').innerText.includes('1 file found.')");
  EXPECT_EQ(page.text("#chip"), "Protected");
  EXPECT_EQ(page.js("return " + std::string(kHero) + ".split('\\n')[0]"), "Your files are protected");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// The backup folder renamed to "Family Backup", another drive used, and the first drive picked again
// with the name left blank: the backup goes back to "Family Backup" and Home tells of it. A new
// folder named on that drive later holds no backup, and Home says so.
TEST(PagePlaceChange, PickingADriveAgainGoesBackToItsRenamedBackupFolder) {
  PageWorld world;
  test::SmallMount drive(world.drive(), "700m");  // room for the 512 MiB a backup keeps free
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  test::write_test_file(world.documents() / "letter.txt", "Dear Ann\n");
  world.write_settings({{"freq", "manual"}});
  const fs::path other = world.drive().parent_path() / "Other Drive";
  fs::create_directories(other);
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  back_up(page);
  rename_backup_folder(page, "Family Backup");
  test::keep_backup_in(page, other, "");

  test::keep_backup_in(page, world.drive(), "");
  EXPECT_EQ(world.read_settings()["dest"]["folder"], "Family Backup");
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(world.drive())) folders.push_back(entry.path().filename().string());
  EXPECT_EQ(folders, std::vector<std::string>{"Family Backup"});
  page.wait_for("document.querySelector('#recentcard .filelist .filename b')");
  EXPECT_EQ(page.js("return " + std::string(kHero) + ".split('\\n')[0]"), "Your files are protected");
  EXPECT_NE(page.text("#hero").find("Family Backup"), std::string::npos) << page.text("#hero");
  EXPECT_NE(page.js("return " + std::string(kRecent)).get<std::string>().find("Your first backup holds 1 files."),
            std::string::npos);
  EXPECT_EQ(recent_names(page), ordered_json::array({"letter.txt"}));

  test::keep_backup_in(page, other, "");
  test::keep_backup_in(page, world.drive(), "New Folder");
  page.wait_for("document.querySelector('#hero') && !RP.busy && RP.data");
  EXPECT_EQ(page.js("return " + std::string(kHero) + ".split('\\n')[0]"), "No backup has run yet");
  EXPECT_FALSE(page.js("return !!document.querySelector('#recentcard')"));

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// After two backups the backup folder is renamed: "Recently saved" still lists what the last
// backup picked up.
TEST(PagePlaceChange, RecentlySavedFollowsARenamedBackupFolder) {
  PageWorld world;
  test::SmallMount drive(world.drive(), "700m");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) test::write_test_file(world.documents() / name, name);
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  back_up(page);
  test::write_test_file(world.documents() / "a.txt", "a, changed");
  test::write_test_file(world.documents() / "d.txt", "d");
  test::write_test_file(world.documents() / "e.txt", "e");
  back_up(page);
  const std::string picked_up = "picked up: 3 files.";
  page.wait_for(std::string(kRecent) + ".includes(" + test::js_text(picked_up) + ")");

  rename_backup_folder(page, "Family Backup");
  page.wait_for("S.ov.dest.folder.endsWith('/Family Backup') && S.home");
  EXPECT_NE(page.js("return " + std::string(kRecent)).get<std::string>().find(picked_up), std::string::npos)
      << page.js("return " + std::string(kRecent));
  EXPECT_EQ(recent_names(page), ordered_json::array({"a.txt", "d.txt", "e.txt"}));

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// Takes every file slot the drive has left: the next backup finds it full.
void fill_up(const fs::path& drive) {
  for (int i = 0;; ++i) {
    const int fd = ::open((drive / ("filler " + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    if (fd < 0) break;
    ::close(fd);
  }
}

// A result note tells of the drive and folder its job went into: after the backup moves to another
// drive it goes, the other drive's "Backup finished" as much as its failure.
TEST(PagePlaceChange, ResultNotesStayWithTheDriveAndFolderTheyTellOf) {
  PageWorld world;
  test::write_test_file(world.documents() / "PC notes.txt", "notes\n");
  world.write_settings({{"freq", "manual"}});
  // Room for the backup's margin; the second drive has few file slots, so that it can fill up.
  test::SmallMount first(world.drive(), "1g");
  const fs::path second_root = world.drive().parent_path() / "Empty Drive";
  test::SmallMount second(second_root, "1g,nr_inodes=64");
  if (!first.mounted() || !second.mounted()) GTEST_SKIP() << "mounting a drive needs root";
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result')");
  EXPECT_EQ(page.text(".note.result b"), "Backup finished.");

  // Left on screen, then the backup moves to an empty drive: nothing has run there.
  test::keep_backup_in(page, second_root, "Backups");
  page.wait_for(std::string(kHero) + ".startsWith('No backup has run yet')");
  EXPECT_FALSE(page.js("return !!document.querySelector('.note.result')")) << page.text(".note.result");

  // That drive fills up, and its backup fails with a sentence that names no drive.
  fill_up(second_root);
  page.click("Back up now", "#hdract");
  page.wait_for("S.job && S.job.job.kind && !S.job.job.running && S.ov.last && S.ov.last.when");
  EXPECT_EQ(page.js("return S.job.job.error"), "The backup drive is full.");

  // Back to the first drive: protected, and the full drive's failure is not told of it.
  test::keep_backup_in(page, world.drive(), PageWorld::kBackupFolder);
  page.wait_for(std::string(kHero) + ".startsWith('Your files are protected')");
  EXPECT_FALSE(page.js("return !!document.querySelector('.note.result')")) << page.text(".note.result");
  EXPECT_EQ(page.text("#chip"), "Protected");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// Back on a drive after a backup went to another: what this folder's last backup picked up is no
// longer on record, and Home claims nothing of it.
TEST(PagePlaceChange, RecentlySavedClaimsNothingOfALastBackupItDoesNotKnow) {
  PageWorld world;
  test::SmallMount first(world.drive(), "700m");
  const fs::path second_root = world.drive().parent_path() / "Second Drive";
  test::SmallMount second(second_root, "700m");
  if (!first.mounted() || !second.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  test::write_test_file(world.documents() / "a.txt", "a");
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  back_up(page);
  test::write_test_file(world.documents() / "b.txt", "b");
  back_up(page);
  page.wait_for(std::string(kRecent) + ".includes('picked up: 1 file.')");

  test::keep_backup_in(page, second_root, "");
  back_up(page);
  test::keep_backup_in(page, world.drive(), "");
  EXPECT_EQ(world.read_settings()["dest"]["folder"], PageWorld::kBackupFolder);
  page.wait_for("document.querySelector('#recentcard .filelist .filename b')");
  const std::string recent = page.js("return " + std::string(kRecent));
  EXPECT_NE(recent.find("Your backup holds 2 files. These are the ones you changed most recently."), std::string::npos)
      << recent;
  EXPECT_EQ(recent.find("Nothing was new"), std::string::npos) << recent;
  EXPECT_EQ(recent_names(page), ordered_json::array({"a.txt", "b.txt"}));

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
