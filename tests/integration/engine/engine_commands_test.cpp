#include <gtest/gtest.h>

#include <unistd.h>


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

// Runs the test from another working folder and goes back to the old one at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() { fs::current_path(previous_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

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

// A relative place would be taken under the program's working folder: both commands refuse it
// before anything is made or saved.
TEST_F(EngineCommands, RelativePlacesAreRefusedBeforeAnythingIsMade) {
  const fs::path work = dir_ / "work";
  fs::create_directories(work / "Stick");
  WorkingFolder here(work);
  for (const char* root : {"Stick", "./Stick", "Stick/..", ".", "", "~/Stick"}) {
    auto set = commands_.call("set_destination",
                              {{"root", root}, {"kind", "folder"}, {"label", "Stick"}, {"folder", "Backup"}});
    ASSERT_TRUE(set.ok) << root;
    EXPECT_EQ(set.value, (nlohmann::ordered_json{{"ok", false},
                                                 {"status", "error"},
                                                 {"message", "Stick can't be reached. Check that it is plugged in or connected."},
                                                 {"folder", ""}}))
        << root;
  }
  EXPECT_FALSE(load_settings().dest.has_value());

  for (const char* into : {"rel/into", "Stick", ".", ""}) {
    auto restore = commands_.call("start_restore", {{"path", "/x"}, {"name", "x"}, {"into", into}});
    EXPECT_EQ(restore.refusal(), "That folder can't be used for restored files.") << into;
  }
  EXPECT_FALSE(commands_.state().job->value.running);

  std::vector<fs::path> made;
  for (const auto& entry : fs::recursive_directory_iterator(work)) made.push_back(entry.path());
  EXPECT_EQ(made, std::vector<fs::path>{work / "Stick"});
}

}  // namespace
}  // namespace qv::test
