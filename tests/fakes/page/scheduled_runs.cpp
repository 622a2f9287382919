/*
 * Helps tests set up past runs and plan times, then bring the page level with them. History is
 * replaced by a rename, and the page is read again with its clock held.
 */
#include "fakes/page/scheduled_runs.h"

#include <gtest/gtest.h>

#include "common/local_time.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"
#include "fakes/setup/setup_page.h"

namespace qv::test {

Run recorded_run(int64_t when, bool ok, const std::filesystem::path& root, const std::string& kind) {
  Run run;
  run.when = when;
  run.ok = ok;
  run.kind = kind;
  run.dest = root.string();
  run.message = ok ? "Backed up." : "Could not finish.";
  return run;
}

void replace_history(const PageWorld& world, const std::vector<Run>& runs) {
  const std::filesystem::path file = world.data_dir() / "history.json";
  const std::filesystem::path beside = world.data_dir() / "history.json.test";
  write_test_file(beside, history_json(runs));
  std::filesystem::rename(beside, file);
}

uint32_t half_hour_time_before(int64_t now, int minutes) {
  const LocalDateTime local = to_local(now);
  // Two days are added so the remainder stays positive across midnight. At 01:10 with 120 minutes:
  // 70 - 120 + 2880 = 2830, which leaves 1390 (23:10), rounded down to 1380 (23:00).
  const int back = (local.hour * 60 + local.minute - minutes + 2 * 1440) % 1440;
  return static_cast<uint32_t>(back - back % 30);
}

void read_again_at(PageDriver& page, int64_t now, const std::string& screen) {
  fix_page_clock(page, now * 1000);
  // The flag is cleared first, so one left true by an earlier call cannot end the wait.
  page.js("window.qvReadAgain = false; refresh().then(() => { go(" + js_text(screen) +
          "); window.qvReadAgain = true; }); return true;");
  page.wait_for("window.qvReadAgain");
}

void wait_for_no_job(PageDriver& page) {
  EXPECT_TRUE(eventually([&] { return page.js("return (await QvShell.invoke('job_status')).job.running") == false; }));
}

}  // namespace qv::test
