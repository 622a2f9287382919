#include <gtest/gtest.h>


#include "app/flags.h"
#include "app/settings.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class EngineCommands : public ::testing::Test {
 protected:
  TestHome home_;
  TempFolder dir_{"qv-commands"};
  ScopedEnv volumes_{"QV_VOLUMES_DIR", (dir_ / "Volumes").string()};
  test::PlainFolderDrives drives_;
  CommandHarness commands_;
};

TEST_F(EngineCommands, StartBackupRefusesWhileAJobRunsOrAnUpdateInstalls) {
  commands_.state().job->value.running = true;
  EXPECT_EQ(commands_.call("start_backup").refusal(), "A backup or restore is already running.");
  commands_.state().job->value.running = false;
  update_installing = true;
  EXPECT_EQ(commands_.call("start_backup").refusal(), "Quorvale Backup is installing an update. Try again in a minute.");
  update_installing = false;
  EXPECT_FALSE(commands_.state().job->value.running);
  // With no destination the job starts and ends with its sentence.
  EXPECT_TRUE(commands_.call("start_backup").ok);
  ASSERT_TRUE(test::wait_for_job_end(commands_.state().job));
  std::lock_guard lock(commands_.state().job->mutex);
  EXPECT_EQ(commands_.state().job->value.error, "Pick where to keep the backup first.");
  EXPECT_EQ(commands_.state().job->value.kind, "backup");
}

TEST_F(EngineCommands, DrivesAndEjectNow) {
  auto drives = commands_.call("drives");
  ASSERT_TRUE(drives.ok);
  EXPECT_TRUE(drives.value.is_array());
  EXPECT_EQ(commands_.call("eject_now").refusal(), "No backup drive is picked.");
  Settings settings;
  settings.dest = Dest{"/Users/x", "removable", "X", ""};
  ASSERT_EQ(write_settings(settings), std::nullopt);
  auto ejected = commands_.call("eject_now");
  EXPECT_TRUE(ejected.ok);
  EXPECT_EQ(ejected.value, false);
}

TEST_F(EngineCommands, DestinationCommandsAnswerActionReplies) {
  fs::create_directories(dir_ / "Volumes/Stick");
  auto set = commands_.call("set_destination", {{"root", (dir_ / "Volumes/Stick").string()},
                                                {"kind", "removable"},
                                                {"label", "Stick"},
                                                {"folder", "Backup"}});
  ASSERT_TRUE(set.ok);
  EXPECT_EQ(set.value["status"], "created");
  auto renamed = commands_.call("rename_backup_folder", {{"name", "Renamed"}});
  EXPECT_EQ(renamed.value["status"], "renamed");
  EXPECT_TRUE(fs::is_directory(dir_ / "Volumes/Stick/Renamed"));
  EXPECT_FALSE(commands_.call("rename_backup_folder", {{"name", 3}}).ok);
}

}  // namespace
}  // namespace qv::test
