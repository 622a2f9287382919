#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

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

}  // namespace
}  // namespace qv
