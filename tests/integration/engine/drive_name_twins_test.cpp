// A backup made before the drive's twins were told holds one of two names that the drive takes for
// one (exFAT ignores case), whichever a copy last gave it: that spelling stays the one backed up, the
// other is told, and nothing is copied or moved, at every backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/history.h"
#include "backup_fixture.h"
#include "engine/backup_folder/known_folders.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/mounted_drive.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

using DriveNameTwins = BackupFixture;

TEST_F(DriveNameTwins, AnEarlierBackupKeepsTheSpellingItHolds) {
  const fs::path stick = dir_ / "Volumes/Stick";
  MountedDrive drive(DriveKind::exfat, stick, 64 << 20);
  if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
  change_settings([&](Settings& s) { s.dest->root = stick.string(); });
  write_test_file(src("Report.txt"), "the report");
  write_test_file(src("report.txt"), "another report");
  const fs::path backup_folder = stick / "Quorvale Backup";
  write_test_file(backup_folder / "Documents/report.txt", "another report");
  remember_backup_folder(backup_folder);

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("backup " + std::to_string(run));
    ASSERT_EQ(backup().error, std::nullopt);
    const qv::Run last = load_history().front();
    EXPECT_EQ(last.files_new + last.files_changed, 0u);
    EXPECT_EQ(last.problems, std::vector<std::string>{src("Report.txt").string() +
                                                      " was not backed up: the drive Backup Drive keeps only one of "
                                                      "Report.txt and report.txt."});
    clock_ += 3600;
  }
  ASSERT_TRUE(drive.read_from_the_drive());
  EXPECT_EQ(copies_below(backup_folder), std::vector<std::string>{"Documents/report.txt"});
  EXPECT_EQ(read_test_file(backup_folder / "Documents/report.txt"), "another report");
}

}  // namespace
}  // namespace qv::test
