// A network share that went away leaves its mount-point folder behind on the computer's own disk.
// That folder is never the share: nothing is written there and no good run is recorded, whether the
// system still lists the share or not, and after a mount again only the share where it was
// remembered is backed up into. The share is a small real file system bind-mounted at its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/history.h"
#include "app/settings.h"
#include "engine/backup_folder/make_and_hold.h"
#include "engine/backup/backup_job.h"
#include "engine/backup_folder/destination_online.h"
#include "engine/place/share_remount.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/small_mount.h"
#include "mac/known_shares.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnreachable =
    "Backups on nas can't be reached. Check that the NAS or PC is turned on and on the same network as this PC. "
    "Then click Back up now.";

// The NAS's disk, shared as "Backups" and mounted at Volumes/Backups as the system mounts a share,
// with the mount table "/sbin/mount" prints. A mount again, when the program asks for one, mounts
// the disk where the test says.
class ShareWorld {
 public:
  ShareWorld() {
    write_test_file(dir_ / "Documents/letter.txt", "dear ann");
    fs::create_directories(share_);
    system_.add_script("/sbin/mount", "cat '" + table_.string() + "'");
    system_.add_program("/usr/bin/security", "");  // a login is kept
    mount_again_at(std::nullopt);
    EXPECT_EQ(remember_known_share(share_.string(), KnownShare{"nas", "Backups"}), "");
    install_share_remount();
    Settings settings;
    settings.mode = "pick";
    settings.extra = {(dir_ / "Documents").string()};
    settings.dest = dest();
    EXPECT_EQ(write_settings(settings), std::nullopt);
    if (disk_.mounted()) plug_in(share_);
  }
  ~ShareWorld() {
    set_known_share_access({});
    // What the program's mount again showed is taken away with the disk.
    for (const fs::path& place : {share_, beside_})
      if (read_test_file("/proc/self/mounts").find(" " + place.string() + " ") != std::string::npos)
        disk_.adopt_place(place);
  }

  bool mounted() const { return disk_.mounted(); }
  const fs::path& share() const { return share_; }
  const fs::path& disk() const { return disk_path_; }
  Dest dest() const { return Dest{share_.string(), "network", "Backups on nas", "Quorvale Backup"}; }

  // The share goes away; its folder stays. The table may still list it for a while.
  void go_away(bool still_listed) {
    ASSERT_TRUE(disk_.unplug_from(share_));
    if (!still_listed) write_test_file(table_, "");
    ASSERT_TRUE(fs::is_directory(share_));
  }
  // The program's mount again mounts the share at `folder` (next to the one left behind, as a Mac
  // does when the folder is in the way), or fails when there is none.
  void mount_again_at(const std::optional<fs::path>& folder) {
    if (!folder) {
      system_.add_program("/usr/bin/osascript", "", 1, "execution error: Server not found (-36)");
      return;
    }
    system_.add_script("/usr/bin/osascript", "mkdir -p '" + folder->string() + "' && mount --bind '" +
                                                 disk_path_.string() + "' '" + folder->string() + "' && echo '" +
                                                 table_line(*folder) + "' > '" + table_.string() + "'");
  }
  const fs::path& beside() const { return beside_; }

  Job backup(BackupEnvironment environment = system_backup_environment()) {
    AppState state = new_app_state();
    EXPECT_EQ(start_backup_job(state.job, state.progress, std::move(environment)), std::nullopt);
    return wait_for_job_end(state.job).value_or(Job{});
  }
  static size_t good_runs() {
    size_t good = 0;
    for (const Run& run : load_history()) good += run.ok;
    return good;
  }

 private:
  std::string table_line(const fs::path& at) const {
    return "//guest@nas/Backups on " + at.string() + " (smbfs, nodev, nosuid, mounted by guest)";
  }
  void plug_in(const fs::path& at) {
    ASSERT_TRUE(disk_.plug_in_at(at));
    write_test_file(table_, table_line(at) + "\n");
  }

  TestHome home_;
  TempFolder dir_{"qv-share"};
  // Only the share's own rule may tell the folder left behind from the share: the test's folders
  // do not count as the computer's own disk.
  PlainFolderDrives drives_;
  FakeSystemRoot system_;
  fs::path disk_path_ = dir_ / "nas disk";
  SmallMount disk_{disk_path_, "700m"};  // room for the 512 MiB a backup keeps free
  fs::path share_ = dir_ / "Volumes/Backups";
  fs::path beside_ = dir_ / "Volumes/Backups-1";
  fs::path table_ = dir_ / "mount-table.txt";
};

TEST(VanishedShare, TheFolderLeftBehindIsNeverBackedUpInto) {
  for (bool still_listed : {false, true}) {
    SCOPED_TRACE(still_listed ? "the table still lists the share" : "the table lists it no more");
    ShareWorld world;
    if (!world.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
    ASSERT_TRUE(dest_space(world.dest()));
    EXPECT_EQ(world.backup().error, std::nullopt);
    EXPECT_EQ(read_test_file(world.disk() / "Quorvale Backup/Documents/letter.txt"), "dear ann");

    world.go_away(still_listed);
    EXPECT_EQ(dest_space(world.dest()), std::nullopt);
    EXPECT_EQ(world.backup().error, kUnreachable);
    EXPECT_TRUE(fs::is_empty(world.share()));
    EXPECT_EQ(ShareWorld::good_runs(), 1u);
  }
}

// The check holds after a mount again: the share is backed up into where it was remembered, and
// a share the system mounts beside the folder left behind is not there.
TEST(VanishedShare, AfterAMountAgainOnlyTheShareWhereItWasRememberedIsThere) {
  for (bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "mounted beside the folder left behind" : "mounted where it was");
    ShareWorld world;
    if (!world.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
    world.go_away(false);
    world.mount_again_at(beside ? world.beside() : world.share());
    const Job job = world.backup();
    if (beside) {
      EXPECT_EQ(job.error, kUnreachable);
      EXPECT_TRUE(fs::is_empty(world.share()));
      EXPECT_FALSE(fs::exists(world.disk() / "Quorvale Backup"));
    } else {
      EXPECT_EQ(job.error, std::nullopt);
      EXPECT_EQ(read_test_file(world.disk() / "Quorvale Backup/Documents/letter.txt"), "dear ann");
    }
  }
}

// The job judges the root as it holds it: a share that goes away after the look at the place and
// before the backup makes its folder leaves nothing made or written in the folder left behind.
TEST(VanishedShare, AShareGoneAfterTheLookGetsNothingWrittenInItsFolder) {
  ShareWorld world;
  if (!world.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  const auto looked = dest_space(world.dest());
  ASSERT_TRUE(looked);
  world.go_away(false);
  BackupEnvironment environment = system_backup_environment();
  environment.dest_space = [looked](const Dest&) { return looked; };  // as the look found it

  EXPECT_EQ(world.backup(environment).error, kUnreachable);
  EXPECT_TRUE(fs::is_empty(world.share()));
  EXPECT_EQ(ShareWorld::good_runs(), 0u);
}

// The step every job that writes takes first (a backup, a phone's copy): whatever was looked at
// before, the folder is made only on the share the user chose.
TEST(VanishedShare, TheFolderIsMadeOnlyOnTheShareAsItIsThen) {
  ShareWorld world;
  if (!world.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  const fs::path folder = world.share() / "Quorvale Backup";
  BackupFolderAnchor on_share;
  EXPECT_EQ(make_and_hold_backup_folder(world.dest(), folder, on_share).kind, FolderHoldOutcome::Kind::held);
  EXPECT_TRUE(fs::is_directory(world.disk() / "Quorvale Backup"));

  world.go_away(false);
  BackupFolderAnchor left_behind;
  EXPECT_EQ(make_and_hold_backup_folder(world.dest(), folder, left_behind).kind,
            FolderHoldOutcome::Kind::not_chosen);
  EXPECT_TRUE(fs::is_empty(world.share()));
}

}  // namespace
}  // namespace qv::test
