#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

// The folder and everything below it made read-only, or writable by its owner again.
void set_writable(const fs::path& folder, bool writable) {
  const auto write = writable ? fs::perms::owner_write : fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  const auto how = writable ? fs::perm_options::add : fs::perm_options::remove;
  fs::permissions(folder, write, how);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_symlink()) fs::permissions(entry.path(), write, how);
}

constexpr const char* kRunCardTitle = "document.querySelector('#runcard h2') && document.querySelector('#runcard h2').textContent";

// A real backup started with "Back up now", paused and resumed while it ejects the drive, and
// followed to its result note; the drive then counts as unplugged until it is plugged back in.
TEST(PageBackup, RunFollowedToItsResultThenTheDriveIsEjected) {
  PageWorld world;
  test::write_test_file(world.documents() / "letters" / "PC notes.txt", std::string(300000, 'a'));
  test::write_test_file(world.documents() / "budget.csv", "month,amount\n");
  world.write_settings({{"eject_after", true}, {"freq", "manual"}});
  world.hold_eject(true);
  test::AppUnderTest app(world.env());
  PageDriver page(app);

  page.wait_for("document.querySelector('#hero')");
  EXPECT_NE(page.text("#hero").find("No backup has run yet"), std::string::npos);
  EXPECT_EQ(page.text("#chip"), "No backup yet");
  page.shot("home-before-backup");

  page.click("Back up now", "#hdract");
  page.wait_for(std::string(kRunCardTitle) + " === 'Ejecting the drive'");
  page.wait_for("qvButton('Pause', '#runcard')");
  EXPECT_NE(page.text("#chip").find("Backing up"), std::string::npos);
  EXPECT_NE(page.text("#hdract").find("Backing up"), std::string::npos);
  EXPECT_EQ(page.js("return document.querySelector('#hdract button').disabled"), true);
  page.shot("running-job");

  page.click("Pause", "#runcard");
  page.wait_for(std::string(kRunCardTitle) + " === 'Paused'");
  EXPECT_TRUE(page.has_button("Resume", "#runcard"));
  EXPECT_NE(page.text("#runcard").find("Paused. Nothing is lost: click Resume to carry on."), std::string::npos);
  EXPECT_EQ(page.text("#chip").rfind("Paused", 0), 0u);
  EXPECT_EQ(page.js("return (await QvShell.invoke('job_status')).progress.paused"), true);
  page.click("Resume", "#runcard");
  page.wait_for(std::string(kRunCardTitle) + " === 'Ejecting the drive'");
  EXPECT_EQ(page.js("return (await QvShell.invoke('job_status')).progress.paused"), false);
  EXPECT_EQ(page.js("return qvWatch.calls.filter((c) => c.name === 'pause_job').map((c) => c.args.on)"),
            ordered_json::array({true, false}));

  // Elsewhere the job shows as a slim strip, whose Details lead back to Home.
  page.click("History", "#nav");
  page.wait_for("document.querySelector('#runstrip') && document.querySelector('#histcard').innerText.includes('No backups have run yet.')");
  EXPECT_EQ(page.text("#runstrip").rfind("Backing up", 0), 0u) << page.text("#runstrip");
  EXPECT_TRUE(page.has_button("Pause", "#runstrip"));
  page.click("Details", "#runstrip");
  page.wait_for("document.querySelector('#runcard') && !document.querySelector('#runstrip')");

  world.hold_eject(false);
  page.wait_for("document.querySelector('.note.result')");
  std::string result = page.text(".note.result");
  EXPECT_EQ(result.rfind("Backup finished. 2 new and 0 changed files copied (300 KB) in ", 0), 0u) << result;
  EXPECT_FALSE(page.js("return !!document.querySelector('#runcard, #runstrip')"));
  EXPECT_EQ(test::read_test_file(world.unplugged_drive() / PageWorld::kBackupFolder / "Documents" / "letters" / "PC notes.txt"),
            std::string(300000, 'a'));

  // The poll stops once the job has ended.
  size_t polls = page.calls("job_status").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(page.calls("job_status").size(), polls);

  // A page loaded again (as after a crash of the web view) shows the result from before.
  EXPECT_EQ(page.faults(), ordered_json::array());
  page.js("location.reload(); return true;");
  page.wait_for("!window.qvWatch && document.querySelector('.note.result')");
  PageDriver watch_new_page(app);

  // The ejected drive is away: the page says so and the finder waits for it.
  EXPECT_EQ(page.text("#chip"), "Backup drive not plugged in");
  EXPECT_NE(page.text("#hero").find("Backup Drive is not plugged in"), std::string::npos);
  EXPECT_NE(page.text("#hero").find("Plug the drive in. Then click Back up now at the top."), std::string::npos);
  EXPECT_TRUE(page.has_button("Check again", "#hero"));
  EXPECT_FALSE(page.has_button("Open", "#hero"));  // the backup folder is not there
  EXPECT_FALSE(page.has_button("Eject", "#hero"));
  EXPECT_NE(page.text("#findcard").find("Plug the drive in to search your backups."), std::string::npos);
  EXPECT_EQ(page.js("return document.querySelector('#filefind').disabled"), true);

  // Dismissing the note clears the job.
  page.click("OK", ".note.result");
  page.wait_for("!document.querySelector('.note.result')");
  EXPECT_EQ(page.calls("clear_job").size(), 1u);
  EXPECT_EQ(page.js("return (await QvShell.invoke('job_status')).job.kind"), "");

  world.plug_drive_back_in();
  page.click("Check again", "#hero");
  page.wait_for("document.querySelector('#hero') && document.querySelector('#hero').innerText.includes('Your files are protected')");
  EXPECT_NE(page.text("#hero").find("Backup Drive was ejected. It is safe to unplug."), std::string::npos);
  EXPECT_NE(page.text("#hero").find("Next: when you click Back up now"), std::string::npos);
  EXPECT_TRUE(page.has_button("Open", "#hero"));
  EXPECT_EQ(page.text("#chip"), "Protected");
  page.wait_for("document.querySelector('#dayscard').innerText.includes('Backed up on 1 day')");
  page.shot("home");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// The backup folder is read-only (its drive is not): the backup cannot save a changed and a new file.
// Home says how many could not be saved and never calls the files protected or every file saved.
TEST(PageBackup, ARunThatCouldNotSaveFilesSaysHowMany) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
  PageWorld world;
  test::write_test_file(world.documents() / "a.txt", "first words");
  world.write_settings({{"freq", "manual"}});
  // Without root's power to write past a folder's mode, as the user the program runs for.
  test::AppUnderTest app(world.env(), {}, {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"});
  PageDriver page(app);
  test::run_backup_from_home(page);
  test::write_test_file(world.documents() / "a.txt", "changed words");
  test::write_test_file(world.documents() / "b.txt", "new words");
  set_writable(world.backup_folder(), false);

  const std::string result = test::run_backup_from_home(page);
  set_writable(world.backup_folder(), true);
  EXPECT_NE(result.find("0 new and 0 changed files copied"), std::string::npos) << result;
  EXPECT_NE(result.find("2 files could not be saved."), std::string::npos) << result;
  const ordered_json run = page.js("return (await QvShell.invoke('history'))[0]");
  EXPECT_EQ(run["files_not_saved"], 2) << run.dump();
  EXPECT_EQ(test::read_test_file(world.backup_folder() / "Documents" / "a.txt"), "first words");

  page.wait_for("document.querySelector('#recentcard') && document.querySelector('#recentcard').innerText.includes('could not be saved')");
  const std::string hero = page.text("#hero");
  EXPECT_EQ(hero.rfind("2 files could not be saved in the last backup", 0), 0u) << hero;
  EXPECT_EQ(hero.find("protected"), std::string::npos) << hero;
  EXPECT_NE(hero.find("Why each one could not be saved is in History."), std::string::npos) << hero;
  EXPECT_EQ(page.text("#chip"), "Some files not saved");
  const std::string recent = page.text("#recentcard");
  EXPECT_NE(recent.find("Nothing new or changed was saved in the last backup ("), std::string::npos) << recent;
  EXPECT_NE(recent.find("): 2 files could not be saved. See above."), std::string::npos) << recent;
  EXPECT_EQ(recent.find("Every file was already saved"), std::string::npos) << recent;
  for (const test::WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << size.name;
    page.shot(std::string("files-not-saved-") + size.name);
  }

  page.click("History", "#nav");
  page.wait_for("document.querySelector('#histcard td.saved')");
  EXPECT_EQ(page.text("#histcard td.saved"), "0 new, 0 changed, 2 not saved");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
