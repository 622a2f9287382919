// The mark of a backup folder on real drives: a memory drive (tmpfs), which has the rename that
// never replaces, and an exFAT drive through FUSE, which has neither that rename nor hard links
// and takes a name in other capitals for the same entry. On both, a new mark goes only where no
// entry has the mark's name, as the drive itself resolves that name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/backup_folder/mark.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/small_mount.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const std::string kTheirs =
    R"({"id":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","computer":"Ann's Mac","user":"ann","home":"/Users/ann","hardware":""})"
    "\n";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void never_replaces_a_mark_that_is_there(const fs::path& drive, bool ignores_case) {
  const fs::path free = drive / "Free", theirs = drive / "Theirs", cut_short = drive / "Cut short";
  fs::create_directories(free);
  const auto placed = place_new_backup_folder_mark(free);
  ASSERT_TRUE(placed.has_value());
  const auto read = read_backup_folder_mark(free);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->id, *placed);
  EXPECT_EQ(read->owner, this_backup_owner());
  EXPECT_EQ(names_in(free), std::vector<std::string>{std::string(kBackupFolderMarkName)}) << "no temporary file left";

  write_test_file(theirs / std::string(kBackupFolderMarkName), kTheirs);
  write_test_file(cut_short / std::string(kBackupFolderMarkName), "");
  for (const fs::path& folder : {theirs, cut_short}) {
    const std::string before = read_test_file(folder / std::string(kBackupFolderMarkName));
    EXPECT_EQ(place_new_backup_folder_mark(folder), std::nullopt) << folder;
    EXPECT_EQ(read_test_file(folder / std::string(kBackupFolderMarkName)), before) << folder;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{std::string(kBackupFolderMarkName)}) << folder;
  }
  // Another program's mark in other capitals: the drive that ignores case takes it for the mark.
  const fs::path capitals = drive / "Capitals";
  write_test_file(capitals / ".QUORVALE-BACKUP-FOLDER", kTheirs);
  EXPECT_EQ(find_backup_folder_mark(capitals).state, ignores_case ? MarkState::readable : MarkState::none);
  if (ignores_case) {
    EXPECT_EQ(place_new_backup_folder_mark(capitals), std::nullopt);
    EXPECT_EQ(names_in(capitals), std::vector<std::string>{".QUORVALE-BACKUP-FOLDER"});
    EXPECT_EQ(read_test_file(capitals / ".QUORVALE-BACKUP-FOLDER"), kTheirs);
  }
}

TEST(BackupFolderMarkOnADrive, NeverReplacesAMarkThatIsThereOnTmpfs) {
  TempFolder dir("qv-mark-tmpfs");
  SmallMount drive(dir / "Drive", "8m");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a tmpfs drive needs root";
  never_replaces_a_mark_that_is_there(dir / "Drive", false);
}

TEST(BackupFolderMarkOnADrive, NeverReplacesAMarkThatIsThereOnExfat) {
  TempFolder dir("qv-mark-exfat");
  FuseStick drive(dir / "drive.img", dir / "Drive", 64u << 20);
  if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
  never_replaces_a_mark_that_is_there(dir / "Drive", true);
}

}  // namespace
}  // namespace qv::test
