#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/copy/drive_clock_record.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kS = 1'000'000'000;
constexpr int64_t kRun = 1'700'000'000 * kS;

ClockRun run(int64_t from, std::optional<int64_t> to, int64_t ahead) {
  return {from, to, ahead - kS / 100, ahead + 2 * kS};
}

// A copy is tied to the runs whose window (when they copied, moved by how far the drive's clock was
// ahead then, give or take FAT's step) holds its stamp; of several, the one that makes it oldest.
TEST(DriveClockRecord, TiesACopyToTheRunsWhoseWindowHoldsItsStamp) {
  DriveClockRecord record;
  record.runs = {run(kRun, kRun + 60 * kS, 30 * kS),             // 30 s ahead
                 run(kRun + 3600 * kS, kRun + 3660 * kS, 0),       // set right
                 run(kRun + 7200 * kS, std::nullopt, 600 * kS),   // 10 minutes ahead, never ended
                 run(kRun + 7800 * kS, kRun + 7860 * kS, 0)};      // set right
  const struct {
    const char* what;
    int64_t stamp;
    std::optional<int64_t> most;
  } cases[] = {
      {"in the first run", kRun + 45 * kS, 32 * kS},
      {"at the first run's start, cut to a step", kRun + 30 * kS - kS / 100 - 2 * kS, 32 * kS},
      {"before any run", kRun + 27 * kS, std::nullopt},
      {"between runs", kRun + 1800 * kS, std::nullopt},
      {"in the second run", kRun + 3630 * kS, 2 * kS},
      {"in the run that never ended, until the next began", kRun + 8000 * kS, 602 * kS},
      {"in both the unended run and the last: the one that makes it oldest", kRun + 7830 * kS, 602 * kS},
      {"after the last run", kRun + 9100 * kS, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(record.most_ahead_at(c.stamp), c.most) << c.what;
  EXPECT_EQ(DriveClockRecord{}.most_ahead_at(kRun), std::nullopt);
}

TEST(DriveClockRecord, RunsBeginAndEndAndJoinTheOneBeforeWhenTheClockAgrees) {
  DriveClockRecord record = with_run_begun({}, run(kRun, std::nullopt, 0));
  ASSERT_EQ(record.runs.size(), 1u);
  EXPECT_FALSE(record.runs[0].to);
  record = with_last_run_ended(record, kRun + 60 * kS, -kS, kS);
  EXPECT_EQ(record.runs[0], (ClockRun{kRun, kRun + 60 * kS, -kS, 2 * kS}));  // what either measure found
  // The same clock: one span.
  record = with_last_run_ended(with_run_begun(record, run(kRun + 3600 * kS, std::nullopt, 0)), kRun + 3660 * kS, 0,
                               2 * kS);
  ASSERT_EQ(record.runs.size(), 1u);
  EXPECT_EQ(record.runs[0].to, kRun + 3660 * kS);
  // A clock moved 30 s: a run of its own.
  record = with_last_run_ended(with_run_begun(record, run(kRun + 7200 * kS, std::nullopt, 30 * kS)),
                               kRun + 7260 * kS, 30 * kS, 32 * kS);
  ASSERT_EQ(record.runs.size(), 2u);
  // A run that never ended keeps the next apart from it, though their clocks agree.
  record = with_run_begun(record, run(kRun + 9000 * kS, std::nullopt, 30 * kS));
  record = with_last_run_ended(with_run_begun(record, run(kRun + 9900 * kS, std::nullopt, 30 * kS)),
                               kRun + 9960 * kS, 30 * kS, 32 * kS);
  EXPECT_EQ(record.runs.size(), 4u);
  // This computer's clock set back: the runs stay in order.
  record = with_run_begun(record, run(kRun, std::nullopt, 0));
  EXPECT_EQ(record.runs.back().from, kRun + 9900 * kS);
}

TEST(DriveClockRecord, KeepsTheNewestRunsOnly) {
  DriveClockRecord record;
  for (size_t i = 0; i <= kMostClockRuns; ++i)
    record = with_run_begun(record, run(kRun + static_cast<int64_t>(i) * kS, std::nullopt, 0));
  ASSERT_EQ(record.runs.size(), kMostClockRuns);
  EXPECT_EQ(record.runs.front().from, kRun + kS);
}

TEST(DriveClockRecord, ReadsBackWhatItWritesAndTrustsNothingDamaged) {
  DriveClockRecord record;
  record.runs = {run(kRun, kRun + 60 * kS, -600 * kS), run(kRun + 3600 * kS, std::nullopt, 0)};
  EXPECT_EQ(parse_drive_clock_record(drive_clock_record_text(record)).runs, record.runs);
  const char* damaged[] = {
      "",
      "[]",
      "{\"runs\":{}}",
      "{\"runs\":[{\"from\":1,\"to\":2,\"ahead_least\":0}]}",
      "{\"runs\":[{\"from\":1,\"to\":2,\"ahead_least\":5,\"ahead_most\":4}]}",         // least above most
      "{\"runs\":[{\"from\":3,\"to\":2,\"ahead_least\":0,\"ahead_most\":4}]}",         // ends before it begins
      "{\"runs\":[{\"from\":-1,\"to\":2,\"ahead_least\":0,\"ahead_most\":4}]}",
      "{\"runs\":[{\"from\":1.5,\"to\":2,\"ahead_least\":0,\"ahead_most\":4}]}",
      "{\"runs\":[{\"from\":1,\"to\":\"2\",\"ahead_least\":0,\"ahead_most\":4}]}",
      "{\"runs\":[{\"from\":1,\"to\":2,\"ahead_least\":0,\"ahead_most\":18446744073709551615}]}",
      "{\"runs\":[{\"from\":5,\"to\":6,\"ahead_least\":0,\"ahead_most\":4},"
      "{\"from\":1,\"to\":2,\"ahead_least\":0,\"ahead_most\":4}]}",                     // out of order
      "{\"runs\":[],\"runs\":[]}",
  };
  for (const char* text : damaged) {
    const DriveClockRecord read = parse_drive_clock_record(text);
    EXPECT_TRUE(read.damaged) << text;
    EXPECT_TRUE(read.runs.empty()) << text;
  }
}

TEST(DriveClockRecord, IsReadFromTheFolderBoundedAndNeverThroughALink) {
  test::TempFolder folder;
  const fs::path file = folder / ".quorvale-drive-clock";
  EXPECT_FALSE(read_drive_clock_record(folder.path()).damaged);  // none yet
  DriveClockRecord record;
  record.runs = {run(kRun, kRun + 60 * kS, 0)};
  ASSERT_EQ(write_drive_clock_record(folder.path(), record), "");
  EXPECT_EQ(read_drive_clock_record(folder.path()).runs, record.runs);
  EXPECT_EQ(test::files_below(folder.path()), std::vector<std::string>{".quorvale-drive-clock"});  // no temporary file left
  test::write_test_file(folder / "elsewhere", drive_clock_record_text(record));
  fs::remove(file);
  fs::create_symlink(folder / "elsewhere", file);
  EXPECT_TRUE(read_drive_clock_record(folder.path()).damaged);
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_TRUE(read_drive_clock_record(folder.path()).damaged);
  fs::remove(file);
  test::write_test_file(file, drive_clock_record_text(record) + std::string(300 * 1024, ' '));
  EXPECT_TRUE(read_drive_clock_record(folder.path()).damaged);
}

}  // namespace
}  // namespace qv
