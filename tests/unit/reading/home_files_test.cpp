/*
 * Checks the summary for the home page: the number of backups, the time of the latest, the number
 * of files and the recently copied ones. Two tests pass the history and the recent list to
 * home_files_of by hand, along with an index of the fixture's backup. The last one writes both
 * records to disk and lets home_files read them back.
 */
#include "engine/find/home_files.h"

#include <gtest/gtest.h>

#include "fakes/reading/backup_fixture.h"

namespace qv {
namespace {

using test::BackupFixture;
using ojson = nlohmann::ordered_json;

// The counts default to zero, so a run can be made from its time, outcome and destination alone.
Run run_at(int64_t when, bool ok, std::string dest, uint64_t files_new = 0, uint64_t files_changed = 0) {
  Run run;
  run.when = when;
  run.ok = ok;
  run.dest = std::move(dest);
  run.files_new = files_new;
  run.files_changed = files_changed;
  return run;
}

std::vector<std::string> recent_paths(const ojson& answer) {
  std::vector<std::string> paths;
  for (const auto& file : answer["recent"]) paths.push_back(file["path"]);
  return paths;
}

TEST(HomeFiles, CountsOnlyGoodRunsOfThisDestination) {
  BackupFixture fixture;
  const IndexHandle index = build_backup_index(fixture.backup(), {});
  const std::string root = fixture.drive().string();
  // Newest first. The failed run at 500 and the one to another drive at 400 are passed over, which
  // leaves 2 backups and 300 as the latest.
  const std::vector<qv::Run> history = {run_at(500, false, ""), run_at(400, true, "/Volumes/Other"),
                                    run_at(300, true, root, 2, 1), run_at(200, true, root)};
  const ojson answer = home_files_of(*index, root, history, Recent{});
  EXPECT_EQ(answer["backups"], 2);
  EXPECT_EQ(answer["latest"], 300);
  EXPECT_EQ(answer["files"], 58);  // every file with a current copy
  // recent.json of another backup folder: what the last backup here copied is not known, so the
  // 8 newest files of the backup stand in.
  EXPECT_TRUE(answer["recent_total"].is_null());
  EXPECT_EQ(recent_paths(answer).size(), 8u);
  EXPECT_EQ(recent_paths(answer)[0], "Documents/report.pdf");

  // With no run for this destination the time is null and not 0, while the number of files still
  // comes from the index.
  const ojson none = home_files_of(*index, root, {run_at(100, true, "/elsewhere")}, Recent{});
  EXPECT_EQ(none["backups"], 0);
  EXPECT_TRUE(none["latest"].is_null());
  EXPECT_EQ(none["files"], 58);
}

TEST(HomeFiles, RecentFilesOfTheLastBackupOfThisFolder) {
  BackupFixture fixture;
  const IndexHandle index = build_backup_index(fixture.backup(), {});
  const std::string root = fixture.drive().string();
  Recent recent;
  recent.dir = fixture.drive().string() + "/BACKUP";  // ASCII case is ignored
  // "desktop/plan.txt" is matched without regard to case and answered in the backup's own
  // spelling. Documents/gone.txt and Not/there.txt are dropped from the list.
  recent.copied = {"desktop/plan.txt", "Documents/gone.txt", "Taxes/2023/report.pdf", "Not/there.txt"};
  const ojson answer = home_files_of(*index, root, {run_at(300, true, root, 1000, 200)}, recent);
  EXPECT_EQ(recent_paths(answer), (std::vector<std::string>{"Desktop/plan.txt", "Taxes/2023/report.pdf"}));
  // 1000 new + 200 changed = 1200, though only two paths are listed.
  EXPECT_EQ(answer["recent_total"], 1200);  // the run's counts win over the paths found

  // Without a run there are no counts to use, so the total falls back to the two paths found.
  const ojson no_run = home_files_of(*index, root, {}, recent);
  EXPECT_EQ(no_run["recent_total"], 2);
}

TEST(HomeFiles, CommandReadsTheRecordsOfTheCurrentDestination) {
  BackupFixture fixture;
  qv::Run good = run_at(1'000, true, fixture.drive().string());
  // Both records must be written before the call, because home_files takes no arguments and reads
  // them itself.
  append_history(good);
  write_recent(fixture.backup_text(), {"Projects/plan.txt"});
  const auto outcome = home_files();
  ASSERT_TRUE(std::holds_alternative<ojson>(outcome));
  const ojson& answer = std::get<ojson>(outcome);
  EXPECT_EQ(answer["backups"], 1);
  EXPECT_EQ(recent_paths(answer), std::vector<std::string>{"Projects/plan.txt"});
  EXPECT_EQ(answer["recent"][0]["folder"], fixture.projects().string());
}

}  // namespace
}  // namespace qv
