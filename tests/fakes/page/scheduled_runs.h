#pragma once
// Runs, plans and page steps for tests that drive the scheduler of the real program, which keeps
// the real clock, and compare what the page says of the next backup.
//
//   world.write_settings({{"freq", "daily"}, {"at_min", qv::test::half_hour_time_before(now, 120)}});
//   qv::test::replace_history(world, {qv::test::recorded_run(now - 2 * 86400, true, world.drive())});
//   qv::test::read_again_at(page, qv::now_secs(), "schedule");
//   EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
//   qv::test::wait_for_no_job(page);
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/history.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"

namespace qv::test {

// A run that ended at `when`: a file backup into `root`, or a phone copy when `kind` is "phone".
Run recorded_run(int64_t when, bool ok, const std::filesystem::path& root, const std::string& kind = "");

// Replaces the history of the world's program, also while it runs: written beside it and renamed in,
// so the program never reads half of it.
void replace_history(const PageWorld& world, const std::vector<Run>& runs);

// A time of day on the half hour, as the page's time list offers them, that lies between `minutes`
// and `minutes` + 30 before `now` in local time: a daily plan at it has missed that time.
uint32_t half_hour_time_before(int64_t now, int minutes);

// Holds the page's clock at `now` (Unix seconds), has the page read the overview again and draws
// the screen ("overview" is Home).
void read_again_at(PageDriver& page, int64_t now, const std::string& screen);

// Waits until no job runs.
void wait_for_no_job(PageDriver& page);

}  // namespace qv::test
