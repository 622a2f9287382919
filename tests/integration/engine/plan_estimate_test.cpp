#include "engine/backup/plan_estimate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "backup_fixture.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class PlanEstimateOfABackup : public BackupFixture {};

// The backup kept in a folder inside the folder it backs up: the estimate is what the first backup
// copies, and stays the whole plan once a backup holds it, its copies never counted as the user's.
TEST_F(PlanEstimateOfABackup, CountsWhatTheFirstBackupCopiesAndNeverTheBackupItself) {
  change_settings([&](Settings& settings) { settings.dest = Dest{source_.string(), "folder", "Documents", "Backup"}; });
  write_test_file(src("letter.txt"), std::string(1000, 'l'));
  write_test_file(src(".hidden"), std::string(20, 'h'));
  write_test_file(src("Taxes/2025.pdf"), std::string(3000, 't'));
  write_test_file(src(".DS_Store"), "junk");
  write_test_file(src("draft.tmp"), "junk");
  fs::create_symlink(src("letter.txt"), src("link.txt"));
  ASSERT_EQ(::mkfifo(src("pipe").c_str(), 0600), 0);
  const Settings settings = load_settings();

  const PlanEstimate first = estimate_plan(settings, settings.dest);
  EXPECT_EQ(first.files, 3u);
  EXPECT_EQ(first.bytes, 4020u);
  ASSERT_FALSE(backup().error);
  const qv::Run run = load_history().at(0);
  EXPECT_EQ(run.files_new, first.files);
  EXPECT_EQ(run.bytes_added, first.bytes);

  const PlanEstimate again = estimate_plan(settings, settings.dest);
  EXPECT_EQ(again.files, first.files);
  EXPECT_EQ(again.bytes, first.bytes);
  // With no place picked yet there is no backup folder to leave out: its copies count as files, and
  // so does its mark, which is the program's only at the top of the backup folder in use.
  EXPECT_EQ(estimate_plan(settings, std::nullopt).files, 2 * first.files + 1);
}

// On a real small drive the estimate's verdict is what the backup then does: no room (refused, the
// older copies kept), room once the oldest older copies go (the backup deletes them), and room now.
TEST_F(PlanEstimateOfABackup, TheVerdictIsWhatTheBackupDoesOnARealDrive) {
  const fs::path mount = dir_ / "Volumes/Small";
  SmallMount small(mount, "600m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  env_ = system_backup_environment();
  env_.eject_drive = [](const std::string&) { return false; };
  change_settings([&](Settings& s) { s.dest->root = mount.string(); });
  write_test_file(src("letter.txt"), "Dear Ann");
  date_back_below(source_);
  ASSERT_FALSE(backup().error);
  const fs::path older = mount / "Quorvale Backup" / "Older copies" / "2026-01-03 10.00 AM" / "old.bin";
  write_test_file(older, std::string(40 << 20, 'o'));

  struct Case {
    const char* name;
    uint64_t mib;
    BackupRoom verdict;
  };
  const Case cases[] = {
      {"big.bin", 130, BackupRoom::too_small},
      {"big.bin", 70, BackupRoom::fits_once_older_copies_go},
      {"small.bin", 5, BackupRoom::fits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mib << " MiB");
    std::ofstream(src(c.name)).close();
    fs::resize_file(src(c.name), c.mib << 20);  // sparse: only the copy takes room
    date_back_below(source_);
    const Settings settings = load_settings();
    const PlanEstimate estimate = estimate_plan(settings, settings.dest);
    ASSERT_TRUE(estimate.room);
    EXPECT_EQ(estimate.room->verdict, c.verdict);
    EXPECT_EQ(estimate.room->to_copy, c.mib << 20);
    const Job job = backup();
    EXPECT_EQ(job.error.has_value(), c.verdict == BackupRoom::too_small);
    if (job.error) {
      EXPECT_NE(job.error->find(backup_room_shortfall(estimate.room->to_copy, estimate.room->free)), std::string::npos)
          << *job.error;
    }
    EXPECT_EQ(fs::exists(older), c.verdict == BackupRoom::too_small);
  }
}

}  // namespace
}  // namespace qv::test
