// One job at a time in a backup folder, whichever process runs it: the lock is a file of ours in
// the folder that only this user can open, met through every path that leads there, on each kind
// of drive; another user can neither hold it nor stand in its place; and a backup into a folder
// another job holds ends before it reads or writes anything, with a run in History that says so.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/history.h"
#include "backup_fixture.h"
#include "common/process_runner.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "fakes/common/other_local_user.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/updates/program_folder_world.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kHeldStatus = 75;

const std::string kLockName(kBackupFolderLockName);

// Whether another process can take the folder's lock through this path to the folder: util-linux
// flock(1) opens the lock's file and asks for the same lock, without waiting.
bool another_process_can_lock(const fs::path& path) {
  ProgramRun run;
  run.program = "/usr/bin/flock";
  run.args = {"-n", "-E", std::to_string(kHeldStatus), (path / kLockName).string(), "true"};
  run.map_system_root = false;
  const ProgramResult result = run_program(run);
  EXPECT_TRUE(result.exit_code == 0 || result.exit_code == kHeldStatus) << path << ": " << result.err;
  return result.exit_code == 0;
}

// Holds the folder's lock as a job does, and expects every path to it to meet that lock while it
// is held, and none once it is let go, when nothing of it is left in the folder.
void expect_every_path_meets_one_lock(const fs::path& root, const fs::path& folder, const std::vector<fs::path>& paths) {
  if (!fs::exists("/usr/bin/flock")) GTEST_SKIP() << "util-linux flock(1) plays the other process and is not here";
  fs::create_directories(folder);
  BackupFolderAnchor anchor;
  ASSERT_EQ(anchor.take(root, folder), 0);
  BackupFolderLock lock;
  ASSERT_EQ(lock.take(anchor), BackupFolderLock::Outcome::held);
  struct stat made {};
  ASSERT_EQ(::lstat((folder / kLockName).c_str(), &made), 0);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  for (const fs::path& path : paths) EXPECT_FALSE(another_process_can_lock(path)) << path << " while a job holds it";
  BackupFolderLock second;
  EXPECT_EQ(second.take(anchor), BackupFolderLock::Outcome::in_use) << "a second job of this process";
  lock.release();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / kLockName))) << "the lock's file stays after its job";
  for (const fs::path& path : paths) {
    EXPECT_TRUE(another_process_can_lock(path)) << path << " once the job let go";
    fs::remove(path / kLockName);  // flock(1) made it
  }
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

// Another user of the computer can read the folder, so a lock of the folder itself would be theirs
// to hold: the job takes its own lock all the same, and their flock stops nothing.
TEST(BackupFolderLock, AnotherUsersLockOnTheFolderStopsNoJobAndOursIsOnlyOurs) {
  TempFolder dir("qv-folder-lock");
  const fs::path folder = dir / "Drive/Quorvale Backup";
  fs::create_directories(folder);
  OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  let_every_user_reach(folder, dir.path());
  std::string said;
  const auto held = other.hold_lock_on(folder, &said);
  ASSERT_TRUE(held) << said;

  BackupFolderAnchor anchor;
  ASSERT_EQ(anchor.take(dir / "Drive", folder), 0);
  BackupFolderLock lock;
  ASSERT_EQ(lock.take(anchor), BackupFolderLock::Outcome::held);
  struct stat made {};
  ASSERT_EQ(::lstat((folder / kLockName).c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
  EXPECT_EQ(made.st_uid, ::geteuid());
  EXPECT_FALSE(other.hold_lock_on(folder / kLockName, &said)) << "the other user opened our lock";
}

// What stands at the lock's name and is not our plain file is never taken for ours, nor touched:
// the folder is in use by someone else.
TEST(BackupFolderLock, AnEntryNotOursAtTheLocksNameIsLeftAsItIs) {
  OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  TempFolder dir("qv-folder-lock");
  write_test_file(dir / "elsewhere/a file of ours", "ours");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"another user's file", [&](const fs::path& at) {
         write_test_file(at, "theirs");
         ASSERT_EQ(::chown(at.c_str(), other.uid(), other.gid()), 0);
         ASSERT_EQ(::chmod(at.c_str(), 0644), 0);
       }},
      {"a link to a file of ours", [&](const fs::path& at) { fs::create_symlink(dir / "elsewhere/a file of ours", at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"a file of ours with a second name", [&](const fs::path& at) {
         write_test_file(dir / "elsewhere/shared notes", "shared");
         ASSERT_EQ(::chmod((dir / "elsewhere/shared notes").c_str(), 0666), 0);
         fs::create_hard_link(dir / "elsewhere/shared notes", at);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir / "Drive" / c.what;
    fs::create_directories(folder);
    c.make(folder / kLockName);
    const auto before = everything_below(dir.path());
    BackupFolderAnchor anchor;
    ASSERT_EQ(anchor.take(dir / "Drive", folder), 0);
    BackupFolderLock lock;
    EXPECT_EQ(lock.take(anchor), BackupFolderLock::Outcome::in_use);
    lock.release();
    EXPECT_EQ(everything_below(dir.path()), before);
  }
}

// Another user who can write the backup folder links a file of the user's that all may write at
// the lock's name, and may hold a lock on it. That file is never the job's lock, whatever its
// owner: it keeps its mode, bytes and names, and the backup is refused in plain words, whether or
// not the other user holds a lock on it.
class BackupFolderLockNamedByAnother : public BackupFixture {};

TEST_F(BackupFolderLockNamedByAnother, AFileOfTheUsersLinkedThereIsLeftAsItIsAndNoJobRuns) {
  OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  write_test_file(src("a.txt"), "a");
  made_by_an_earlier_backup();
  const fs::path shared = drive_ / "Shared/notes.txt";  // on the backup's drive: a link needs one
  write_test_file(shared, "the user's shared notes");
  ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
  let_every_user_reach(backup_folder_, dir_.path());
  let_every_user_reach(shared, dir_.path());
  ASSERT_EQ(::chmod(backup_folder_.c_str(), 0777), 0);
  const fs::path at = backup_folder_ / kLockName;
  std::string said;
  ASSERT_EQ(other.run({"/bin/ln", shared.string(), at.string()}, &said), 0) << said;

  for (const bool held_by_other : {false, true}) {
    SCOPED_TRACE(held_by_other ? "the other user holds a lock on it" : "no one holds a lock on it");
    std::unique_ptr<OtherLocalUser::HeldLock> held;
    if (held_by_other) {
      held = other.hold_lock_on(at, &said);
      ASSERT_TRUE(held) << said;
    }
    const Job refused = backup();
    EXPECT_EQ(refused.error, backup_folder_in_use_text(backup_folder_));
    EXPECT_FALSE(fs::exists(copy("a.txt"))) << "a job ran on a folder it could not lock";
    struct stat after {};
    ASSERT_EQ(::stat(shared.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_EQ(read_test_file(shared), "the user's shared notes");
  }
}

// Another process's job holds the folder (here, a second hold of its lock, as another process's is).
class BackupFolderHeldElsewhere : public BackupFixture {};

TEST_F(BackupFolderHeldElsewhere, ABackupEndsBeforeItReadsOrWritesAnythingAndHistoryKeepsWhy) {
  write_test_file(src("a.txt"), "a");
  made_by_an_earlier_backup();
  const std::string mark = read_test_file(backup_folder_ / std::string(kBackupFolderMarkName));
  {
    BackupFolderAnchor anchor;
    ASSERT_EQ(anchor.take(drive_, backup_folder_), 0);
    BackupFolderLock elsewhere;
    ASSERT_EQ(elsewhere.take(anchor), BackupFolderLock::Outcome::held);
    const std::vector<std::string> before = files_below(backup_folder_);

    const Job refused = backup();
    const std::string in_use = "The backup could not start: the backup folder " + backup_folder_.string() +
                               " is in use by another program or user of this Mac. Try again once it is done.";
    EXPECT_EQ(refused.error, in_use);
    EXPECT_FALSE(refused.result);
    const std::vector<qv::Run> runs = load_history();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ok);
    EXPECT_EQ(runs[0].message, in_use);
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
