#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

enum class Failure { drive_away_at_the_start, drive_pulled_during_the_backup };
enum class Return { check_again, overview_tick, page_loaded_again };

struct DriveBack {
  const char* name;
  Failure failure;
  Return way;
};

void PrintTo(const DriveBack& c, std::ostream* out) { *out << c.name; }

class PageDriveBack : public ::testing::TestWithParam<DriveBack> {};

// A backup fails because the drive is away; the drive is plugged back in, and the page learns it
// the way the case says. Home then tells the failed run in the past and the drive as it is now:
// the status card, the file finder and the scan no longer say it is not plugged in.
TEST_P(PageDriveBack, HomeTellsTheDriveAsItIsNowOnceItIsBack) {
  const DriveBack& c = GetParam();
  PageWorld world;
  test::write_test_file(world.documents() / "letter.txt", "Dear Ann\n");
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::run_backup_from_home(page);
  page.type("#filefind", "letter");
  page.wait_for("document.querySelector('#findres').innerText.includes('1 file found.')");
  page.wait_for("!RP.busy && RP.data && RP.data.backup && RP.data.backup.compared");

  if (c.failure == Failure::drive_away_at_the_start) {
    std::filesystem::rename(world.drive(), world.unplugged_drive());
    page.click("Back up now", "#hdract");
  } else {
    test::write_test_file(world.documents() / "new.txt", "new\n");
    app.pause_next_job();
    page.click("Back up now", "#hdract");
    page.wait_for("S.job && S.job.job.running && S.job.progress.paused");
    std::filesystem::rename(world.drive(), world.unplugged_drive());
    page.js("await QvShell.invoke('pause_job', { on: false }); return true;");
  }
  page.wait_for("S.job && !S.job.job.running && S.job.job.error && S.ov.last && !S.ov.last.ok && !S.ov.dest.present");
  page.wait_for("!RP.busy && RP.data && RP.data.backup && !RP.data.backup.present && !FF.busy && FF.err");
  EXPECT_NE(page.text("#hero").find("Backup Drive is not plugged in"), std::string::npos) << page.text("#hero");
  const std::string failed_at = page.js("return when(S.ov.last.when)");

  world.plug_drive_back_in();
  if (c.way == Return::check_again) {
    page.click("Check again", "#hero");
  } else if (c.way == Return::overview_tick) {
    page.run_page_timers();
  } else {
    EXPECT_EQ(page.faults(), ordered_json::array());
    page.js("location.reload(); return true;");
    page.wait_for("!window.qvWatch && window.S && S.ov && document.querySelector('#hero')");
  }
  PageDriver page_now(app);  // the watch of a page loaded again; the same page otherwise
  if (c.way == Return::page_loaded_again) page_now.type("#filefind", "letter");
  // Whatever the page reads again is under way as soon as it holds the new overview.
  page_now.wait_for("S.ov.dest.present && !RP.busy && RP.data && !FF.busy && (FF.res || FF.err)");

  const std::string hero = page_now.text("#hero");
  EXPECT_EQ(hero.find("is not plugged in"), std::string::npos) << hero;
  EXPECT_NE(hero.find("The last backup did not finish"), std::string::npos) << hero;
  EXPECT_NE(hero.find("The backup of " + failed_at + " stopped because Backup Drive was not plugged in. It is plugged in now."),
            std::string::npos)
      << hero;
  EXPECT_EQ(page_now.text("#chip"), "Last backup did not finish");
  EXPECT_EQ(page_now.text("#findres").rfind("1 file found.", 0), 0u) << page_now.text("#findcard");
  const std::string scan = page_now.text("#scan");
  EXPECT_EQ(scan.find("not plugged in"), std::string::npos) << scan;
  EXPECT_EQ(scan.find("can't be checked"), std::string::npos) << scan;
  EXPECT_EQ(page_now.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PageDriveBack,
    ::testing::Values(DriveBack{"AwayAtTheStartThenCheckAgain", Failure::drive_away_at_the_start, Return::check_again},
                      DriveBack{"PulledDuringTheBackupThenTheOverviewTick", Failure::drive_pulled_during_the_backup,
                                Return::overview_tick},
                      DriveBack{"AwayAtTheStartThenThePageLoadedAgain", Failure::drive_away_at_the_start,
                                Return::page_loaded_again}),
    [](const ::testing::TestParamInfo<DriveBack>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
