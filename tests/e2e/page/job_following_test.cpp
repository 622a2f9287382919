#include <gtest/gtest.h>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kResultNote = "document.querySelector('.note.result') && document.querySelector('.note.result').innerText";

// From now on the page's overview calls wait until release_overview; window.qvHeld counts them.
void hold_overview(PageDriver& page) {
  page.js("window.qvHeld = []; const real = window.invoke;"
          "window.qvRealInvoke = real;"
          "window.invoke = (name, args) => name === 'overview'"
          "  ? new Promise((ok) => qvHeld.push(ok)).then(() => real(name, args)) : real(name, args);"
          "return true;");
}

void release_overview(PageDriver& page) {
  page.js("window.invoke = window.qvRealInvoke; for (const go of qvHeld.splice(0)) go(); return true;");
}

void dismiss_result(PageDriver& page, const std::string& starting) {
  page.wait_for(std::string(kResultNote) + ".startsWith(" + test::js_text(starting) + ")");
  page.click("OK", ".note.result");
  page.wait_for("!document.querySelector('.note.result')");
}

// Jobs the page did not see start, or that start while the page is still taking in the end of
// the one before, are followed to their result like any other.
TEST(PageJobs, JobsStartedElsewhereOrRightAfterAnotherAreFollowed) {
  PageWorld world;
  test::write_test_file(world.documents() / "PC notes.txt", std::string(48 << 20, 'n'));  // copied in many steps
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.click("Back up now", "#hdract");
  dismiss_result(page, "Backup finished.");

  // A restore started while the page still reads the overview after a backup's end.
  page.wait_for("document.querySelector('#filefind') && !document.querySelector('#filefind').disabled");
  page.type("#filefind", "notes");
  page.wait_for("document.querySelector('#findres').innerText.includes('1 file found.')");
  hold_overview(page);
  page.click("Back up now", "#hdract");
  page.wait_for("qvHeld.length > 0 && S.job && !S.job.job.running && S.job.job.kind === 'backup'");
  app.pause_next_job();
  page.click("Get it back", "#findres");
  page.wait_for("S.job && S.job.job.kind === 'restore' && S.job.job.running");
  release_overview(page);
  page.wait_for("document.querySelector('#runcard') && !qvHeld.length");
  page.js("await QvShell.invoke('pause_job', { on: false }); return true;");
  dismiss_result(page, "Your file is back.");
  EXPECT_FALSE(page.js("return jobRunning()"));

  // A backup the page did not start (as the scheduler starts one): "Back up now" is refused, and
  // the page then shows the backup that runs.
  ordered_json settings = page.js("return (await QvShell.invoke('overview')).settings");
  settings["eject_after"] = true;
  page.js("await QvShell.invoke('save_settings', { settings: " + settings.dump() + " }); return true;");
  world.hold_eject(true);
  page.js("await QvShell.invoke('start_backup'); return true;");
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.layer')");
  EXPECT_EQ(page.text(".layer .dialog-text").rfind("A backup or restore is already running.", 0), 0u) << page.text(".layer");
  page.click("OK", ".layer");
  page.wait_for("document.querySelector('#runcard')");
  world.hold_eject(false);
  dismiss_result(page, "Backup finished.");
  world.plug_drive_back_in();

  // Another, seen at the next tick of the overview timer.
  world.hold_eject(true);
  page.js("await QvShell.invoke('start_backup'); return true;");
  page.js("overviewTick(); return true;");
  page.wait_for("document.querySelector('#runcard')");
  EXPECT_NE(page.text("#chip").find("Backing up"), std::string::npos);
  world.hold_eject(false);
  dismiss_result(page, "Backup finished.");
  world.plug_drive_back_in();

  // "Pause" pressed as the job ends, between two polls: the end is still taken in (here, the
  // drive ejected at the end is shown as gone).
  page.click("Check again", "#hero");
  page.wait_for("document.querySelector('#chip').innerText.trim() === 'Protected'");
  test::write_test_file(world.documents() / "new.txt", "new\n");  // something to copy, so the job can pause
  world.hold_eject(true);
  page.click("Back up now", "#hdract");
  page.wait_for("qvButton('Pause', '#runcard')");
  page.js("window.qvSleeps = []; window.qvRealSleep = window.sleep;"
          "window.sleep = () => new Promise((ok) => qvSleeps.push(ok)); return true;");
  page.wait_for("qvSleeps.length > 0");
  world.hold_eject(false);
  page.js("let ended = false; for (let i = 0; i < 100 && !ended; i++) {"
          "  ended = !(await QvShell.invoke('job_status')).job.running;"
          "  if (!ended) await new Promise((ok) => setTimeout(ok, 50)); }"
          "return ended;");
  page.click("Pause", "#runcard");
  page.wait_for("S.job && !S.job.job.running");
  page.js("window.sleep = window.qvRealSleep; for (const go of qvSleeps.splice(0)) go(); return true;");
  page.wait_for("document.querySelector('.note.result')");
  page.wait_for("document.querySelector('#chip').innerText.trim() === 'Backup drive not plugged in'");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// When a job ends the page draws the screen once: the answers that come later (the scan of this
// computer, the files in the backup, the history) each redraw only their own card.
TEST(PageJobs, AJobsEndDrawsTheScreenOnce) {
  PageWorld world;
  test::write_test_file(world.documents() / "PC notes.txt", "notes\n");
  world.write_settings({{"eject_after", true}, {"freq", "manual"}});
  world.hold_eject(true);  // the job waits at its end until the test lets it go
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("document.querySelector('#hero') && RP.data && !RP.busy && S.hist && !S.homeLoading && "
                "!document.querySelector('#main .spin')");
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('#runcard h2') && document.querySelector('#runcard h2').textContent === "
                "'Ejecting the drive'");

  // From here on, every screen drawn (a new #main) and every read of the overview is counted; an
  // overview read by the page's 30-second timer draws the screen too.
  page.js("window.qvDrawn = 0; window.qvSince = Date.now();"
          "new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)"
          "  if (n.id === 'main') qvDrawn++; }).observe(document.querySelector('#body'), { childList: true });"
          "return true;");
  world.hold_eject(false);
  page.wait_for("S.job && !S.job.job.running && !RP.busy && S.hist && !S.homeLoading && "
                "!document.querySelector('#main .spin')");
  const auto overview_reads = page.js("return qvWatch.calls.filter((c) => c.name === 'overview' && c.at >= qvSince).length");
  EXPECT_GE(overview_reads.get<int>(), 1);
  EXPECT_EQ(page.js("return qvDrawn"), overview_reads);

  // The cards read again show the run.
  EXPECT_NE(page.text("#dayscard").find("Backed up on 1 day"), std::string::npos) << page.text("#dayscard");
  EXPECT_NE(page.text("#main").find("Backup finished. 1 new and 0 changed files copied"), std::string::npos)
      << page.text("#main");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
