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

}  // namespace
}  // namespace qv
