#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace qv
