// A drive that went away but left its empty mount-point folder behind is unplugged: nothing is
// written on the computer's own disk, and the computer's disk is never shown as the drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "commands/overview.h"
#include "app/settings.h"
#include "engine/backup/backup_job.h"
#include "commands/destination_commands.h"
#include "engine/backup_folder/destination_online.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/engine/small_mount.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class VanishedDrive : public ::testing::Test {
 protected:
  VanishedDrive() {
    write_test_file(dir_ / "Documents/letter.txt", "dear ann");
    fs::create_directories(stick_);
    Settings settings;
    settings.mode = "pick";
    settings.extra = {(dir_ / "Documents").string()};
    settings.dest = stick_dest();
    EXPECT_EQ(write_settings(settings), std::nullopt);
  }

  Dest stick_dest() const { return Dest{stick_.string(), "removable", "Stick", "Quorvale Backup"}; }

  Job backup() {
    AppState state = new_app_state();
    EXPECT_EQ(start_backup_job(state.job, state.progress), std::nullopt);
    return wait_for_job_end(state.job).value_or(Job{});
  }

  TestHome home_;
  TempFolder dir_{"qv-vanished"};
  // The test's own folders play the computer's own disk, wherever the temporary folder lies.
  ScopedEnv system_volume_{kSystemVolumeVariable, dir_.path().string()};
  fs::path stick_ = dir_ / "Volumes/Stick";
};

TEST_F(VanishedDrive, AnEmptyMountPointFolderIsUnpluggedAndNothingIsWritten) {
  for (const char* kind : {"removable", "fixed"})
    EXPECT_EQ(dest_space(Dest{stick_.string(), kind, "Stick", ""}), std::nullopt) << kind;
  EXPECT_EQ(backup().error, "Stick is not plugged in. Plug it in and click Back up now.");
  EXPECT_TRUE(fs::is_empty(stick_));

  const Overview overview = build_overview();
  ASSERT_TRUE(overview.dest);
  EXPECT_FALSE(overview.dest->present);
  EXPECT_EQ(overview.dest->total, 0u);
  EXPECT_EQ(overview.dest->free, 0u);

  const ActionReply reply = set_destination(stick_.string(), "removable", "Stick", "Mine");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, "Stick can't be reached. Check that it is plugged in or connected.");
  EXPECT_TRUE(fs::is_empty(stick_));

  // The same folder picked as a plain folder on this computer is a place of its own kind.
  EXPECT_TRUE(dest_space(Dest{stick_.string(), "folder", "Stick on this Mac", ""}));
}

TEST_F(VanishedDrive, AMountedDriveIsBackedUpAndItsFolderLeftBehindIsNot) {
  auto mount = std::make_unique<SmallMount>(stick_, "1g");
  if (!mount->mounted()) GTEST_SKIP() << "mounting a small file system needs root here";

  auto space = dest_space(stick_dest());
  ASSERT_TRUE(space);
  EXPECT_EQ(space->total, 1024u * 1024 * 1024);  // the drive's own size, not the disk's
  Job first = backup();
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_TRUE(fs::exists(stick_ / "Quorvale Backup/Documents/letter.txt"));

  mount.reset();  // the drive goes away; its mount point stays behind, empty
  ASSERT_TRUE(fs::is_directory(stick_));
  EXPECT_EQ(dest_space(stick_dest()), std::nullopt);
  EXPECT_EQ(backup().error, "Stick is not plugged in. Plug it in and click Back up now.");
  EXPECT_TRUE(fs::is_empty(stick_));
}

}  // namespace
}  // namespace qv::test
