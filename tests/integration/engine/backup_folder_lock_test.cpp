// One job at a time in a backup folder, whichever process runs it: the lock is the kernel's on the
// folder itself, met through every path that leads there, on each kind of drive; and a backup into
// a folder another job holds is refused before it reads or writes anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/history.h"
#include "backup_fixture.h"
#include "common/process_runner.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder_lock.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kHeldStatus = 75;

// Whether another process can take the folder's lock through this path: util-linux flock(1) opens
// the path and asks for the same lock, without waiting.
bool another_process_can_lock(const fs::path& path) {
  ProgramRun run;
  run.program = "/usr/bin/flock";
  run.args = {"-n", "-E", std::to_string(kHeldStatus), path.string(), "true"};
  run.map_system_root = false;
  const ProgramResult result = run_program(run);
  EXPECT_TRUE(result.exit_code == 0 || result.exit_code == kHeldStatus) << path << ": " << result.err;
  return result.exit_code == 0;
}

// Holds the folder's lock as a job does, and expects every path to it to meet that lock while it
// is held, and none once it is let go.
void expect_every_path_meets_one_lock(const fs::path& root, const fs::path& folder, const std::vector<fs::path>& paths) {
  if (!fs::exists("/usr/bin/flock")) GTEST_SKIP() << "util-linux flock(1) plays the other process and is not here";
  fs::create_directories(folder);
  BackupFolderAnchor anchor;
  ASSERT_EQ(anchor.take(root, folder), 0);
  BackupFolderLock lock;
  ASSERT_EQ(lock.take(anchor), BackupFolderLock::Outcome::held);
  for (const fs::path& path : paths) EXPECT_FALSE(another_process_can_lock(path)) << path << " while a job holds it";
  BackupFolderLock second;
  EXPECT_EQ(second.take(anchor), BackupFolderLock::Outcome::busy) << "a second job of this process";
  lock.release();
  for (const fs::path& path : paths) EXPECT_TRUE(another_process_can_lock(path)) << path << " once the job let go";
}

TEST(BackupFolderLock, EveryPathToAFolderMeetsOneLock) {
  TempFolder dir("qv-folder-lock");
  const fs::path folder = dir / "Drive/Quorvale Backup";
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, dir / "link");
  expect_every_path_meets_one_lock(dir / "Drive", folder, {folder, dir / "link", dir / "Drive/./Quorvale Backup"});
}

TEST(BackupFolderLock, ADriveMountedAtTwoPlacesMeetsOneLockOnTmpfs) {
  TempFolder dir("qv-folder-lock");
  SmallMount drive(dir / "Drive", "16m");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  ASSERT_TRUE(drive.plug_in_at(dir / "Second"));
  const fs::path folder = dir / "Drive/Quorvale Backup";
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, dir / "link");
  expect_every_path_meets_one_lock(dir / "Drive", folder, {folder, dir / "link", dir / "Second/Quorvale Backup"});
  EXPECT_TRUE(drive.unplug_from(dir / "Second"));
}

TEST(BackupFolderLock, EveryPathToAFolderMeetsOneLockOnExfat) {
  TempFolder dir("qv-folder-lock");
  FuseStick drive(dir / "stick.img", dir / "Drive", 64u << 20);
  if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
  const fs::path folder = dir / "Drive/Quorvale Backup";
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, dir / "link");
  expect_every_path_meets_one_lock(dir / "Drive", folder, {folder, dir / "link"});
}

// Another process's job holds the folder (here, a second hold of its lock, as another process's is).
class BackupFolderHeldElsewhere : public BackupFixture {};

TEST_F(BackupFolderHeldElsewhere, ABackupIsRefusedBeforeItReadsOrWritesAnything) {
  write_test_file(src("a.txt"), "a");
  made_by_an_earlier_backup();
  const std::vector<std::string> before = files_below(backup_folder_);
  const std::string mark = read_test_file(backup_folder_ / std::string(kBackupFolderMarkName));
  {
    BackupFolderAnchor anchor;
    ASSERT_EQ(anchor.take(drive_, backup_folder_), 0);
    BackupFolderLock elsewhere;
    ASSERT_EQ(elsewhere.take(anchor), BackupFolderLock::Outcome::held);

    const Job refused = backup();
    EXPECT_EQ(refused.error, "A backup or restore is already running.");
    EXPECT_FALSE(refused.result);
    EXPECT_TRUE(load_history().empty()) << "a refused start records no run";
    EXPECT_EQ(files_below(backup_folder_), before);
    EXPECT_EQ(read_test_file(backup_folder_ / std::string(kBackupFolderMarkName)), mark);
  }
  const Job ran = backup();
  EXPECT_FALSE(ran.error) << *ran.error;
  EXPECT_EQ(read_test_file(copy("a.txt")), "a");
  const Job again = backup();
  EXPECT_FALSE(again.error) << "the job that ran let go of the folder";
}

}  // namespace
}  // namespace qv::test
