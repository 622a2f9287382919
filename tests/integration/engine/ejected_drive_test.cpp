// "Eject the drive after the backup" on a real mounted drive, with a disk utility that really
// unmounts: a plain (not lazy) unmount, refused while anything is open on the drive, then the mount
// point removed as macOS removes it. The job lets go of the drive before it ejects.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/history.h"
#include "backup_fixture.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "mac/eject.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Whether a file system is mounted at the path, as the kernel lists its mounts.
bool mounted_at(const fs::path& path) {
  const std::string mounts = read_test_file("/proc/self/mounts");
  return mounts.find(" " + path.string() + " ") != std::string::npos;
}

class EjectedDrive : public BackupFixture {
 protected:
  void SetUp() override {
    mount_ = std::make_unique<SmallMount>(stick_, "64m");
    if (!mount_->mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
    // "diskutil eject <path>": unmounts as the system does, then the mount point goes.
    system_.add_script("/usr/sbin/diskutil", "[ \"$1\" = eject ] || exit 1\n"
                                             "umount \"$2\" || exit 1\n"
                                             "rmdir \"$2\"");
    env_.eject_drive = [](const std::string& root) { return eject_drive(root); };
    change_settings([&](Settings& s) {
      s.dest->root = stick_.string();
      s.eject_after = true;
    });
  }

  fs::path stick_ = dir_ / "Volumes/Stick";
  std::unique_ptr<SmallMount> mount_;
  FakeSystemRoot system_;
};

TEST_F(EjectedDrive, TheDriveIsGoneAndTheRunFinished) {
  write_test_file(src("a.txt"), "a");
  write_test_file(src("folder/b.txt"), "b");

  const Job job = backup();

  EXPECT_FALSE(job.error) << *job.error;
  ASSERT_EQ(system_.calls("/usr/sbin/diskutil").size(), 1u);
  const auto history = load_history();
  ASSERT_FALSE(history.empty());
  EXPECT_TRUE(history.front().ok);
  EXPECT_EQ(history.front().message, "Finished");
  EXPECT_EQ(history.front().files_new, 2u);
  EXPECT_TRUE(history.front().ejected);
  EXPECT_FALSE(mounted_at(stick_));
  EXPECT_FALSE(fs::exists(stick_));
}

}  // namespace
}  // namespace qv::test
