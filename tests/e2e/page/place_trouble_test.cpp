#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kLabel = "Jane's PC Backup";

// The drive taken away between two overview polls, and texts of the program that name the
// user's drive, folders and files: those names show exactly as they are, never in Mac words.
TEST(PageTrouble, DriveGoneBetweenPollsAndNamesInMessages) {
  PageWorld world;
  ordered_json dest = world.drive_dest();
  dest["label"] = kLabel;
  const std::filesystem::path note_file = world.documents() / "PC notes.txt";
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  world.write_settings({{"dest", dest}});
  world.write_history(ordered_json::array({{{"when", now}, {"ok", true}, {"kind", ""}, {"message", "Finished, with 2 notes"},
                                            {"dest", world.drive().string()}, {"snapshot", ""}, {"files_new", 1},
                                            {"files_changed", 0}, {"total_files", 1}, {"total_bytes", 1}, {"bytes_added", 1},
                                            {"seconds", 1},
                                            {"problems", {note_file.string() + ": could not be read, it may be open in a program.",
                                                          world.documents().string() +
                                                              ": 3 files seem to be missing from this folder on the PC."}},
                                            {"ejected", false}, {"phones", ordered_json::array()}}}));
  test::write_test_file(world.backup_folder() / "Documents" / "a.txt", "a\n");
  world.keep_backup_folder_as_ours();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("S.ov && S.ov.dest && S.ov.dest.present && document.querySelector('#nav')");

  // Unplugged after the last overview: Get files back says so in the drive's own name...
  std::filesystem::rename(world.drive(), world.unplugged_drive());
  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#main .note.red')");
  EXPECT_EQ(page.text("#main .note.red"), std::string(kLabel) + " is not plugged in.");
  // ...and once it is back, leaving the screen and coming back opens the backup.
  world.plug_drive_back_in();
  page.click("Home", "#nav");
  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#foldercard .entry')");
  EXPECT_EQ(page.text("#foldercard .entries .entry .grow"), "Documents");

  // The notes of a run name files as they are; only the program's own words change.
  page.click("History", "#nav");
  page.wait_for("document.querySelector('#histcard details')");
  page.js("document.querySelector('#histcard details').open = true; return true;");
  EXPECT_EQ(page.text("#histcard details .notes"),
            note_file.string() + ": could not be read, it may be open in a program.\n" + world.documents().string() +
                ": 3 files seem to be missing from this folder on the Mac.");

  // A renamed backup folder is named as typed.
  page.click("Where it is kept", "#nav");
  page.wait_for("document.querySelector('#renamefolder')");
  page.type("#renamefolder", "PC copies");
  page.click("Rename", "#current-place");
  page.wait_for("document.querySelector('.layer')");
  EXPECT_EQ(page.text(".layer .dialog-text"), "The backup folder is now " + (world.drive() / "PC copies").string() + ".");
  EXPECT_TRUE(std::filesystem::is_directory(world.drive() / "PC copies"));
  test::dismiss_message(page, "PC copies");

  // A share on a computer called JANES-PC keeps that name in what the program answers.
  const std::string asks = "JANES-PC wants a user name and password. Type the ones for the NAS or computer, or try "
                           "again and type them in the window the Mac shows.";
  test::stub_command(page, "connect_share",
                     {{"ok", false}, {"status", "need_login"}, {"message", asks}, {"path", "smb://JANES-PC/Backups"},
                      {"label", ""}});
  test::press(page, "#open-net");
  page.type("#net-path", "smb://JANES-PC/Backups");
  test::press(page, "#net-connect");
  page.wait_for("document.querySelector('#net-pw')");
  EXPECT_EQ(page.text("#net-msg"), asks);
  test::unstub_command(page, "connect_share");

  // "Eject" pressed twice quickly ejects once and says so once.
  page.click("Home", "#nav");
  page.wait_for("qvButton('Eject', '#hero')");
  page.js("const eject = qvButton('Eject', '#hero'); eject.click(); eject.click(); return true;");
  page.wait_for("document.querySelector('#chip').innerText.trim() === 'Backup drive not plugged in'");
  EXPECT_EQ(page.js("return [...document.querySelectorAll('.layer .dialog-text')].map((t) => t.textContent)"),
            ordered_json::array({"The drive was ejected. It is safe to unplug."}));

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
