/*
 * Calls the engine's commands by name through a CommandHarness and checks both the reply and what
 * is left in the settings, the job state and on disk. Refusals take two forms: start_backup,
 * eject_now and start_restore fail the call with a sentence, while set_destination and
 * rename_backup_folder answer a successful call whose value holds ok, status, message and folder.
 * A test that starts a backup waits for the job to end before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <unistd.h>


#include <map>
#include <string>

#include "app/flags.h"
#include "app/job_start_end.h"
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
  // The initializer reads the old folder before the body changes it. Copying is deleted because
  // each copy's destructor would switch the folder again.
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
  // Built from dir_, so it has to be declared after it. Members are destroyed in reverse order, so
  // this override ends before the folder it points to goes.
  ScopedEnv volumes_{"QV_VOLUMES_DIR", (dir_ / "Volumes").string()};
  test::PlainFolderDrives drives_;
  CommandHarness commands_;
};

TEST_F(EngineCommands, StartBackupRefusesWhileAJobRunsOrAnUpdateInstalls) {
  commands_.state().job->value.running = true;
  EXPECT_EQ(commands_.call("start_backup").refusal(), "A backup or restore is already running.");
  commands_.state().job->value.running = false;
  // A global, not part of the fixture: left true, it would also refuse the start_backup further
  // down and reach into later tests.
  update_installing = true;
  EXPECT_EQ(commands_.call("start_backup").refusal(), "Quorvale Backup is installing an update. Try again in a minute.");
  update_installing = false;
  EXPECT_FALSE(commands_.state().job->value.running);
  // With no destination the job starts and ends with its sentence.
  EXPECT_TRUE(commands_.call("start_backup").ok);
  ASSERT_TRUE(test::wait_for_job_end(commands_.state().job));
  // Taken after the wait, because it is held until the test ends and the job may need the same
  // mutex to record its result.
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
  // With a destination picked the call itself succeeds, and the outcome is in its value: false for
  // this path.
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
  for (const auto& running : std::map<std::string, std::string>{
           {"backup", "A backup is running. Rename the backup folder when it has finished."},
           {"restore", "Files are being brought back from the backup. Rename the backup folder when that has finished."}}) {
    // Both fields change under one lock, as the kind decides which of the two sentences the
    // refusal gives.
    change_locked(commands_.state().job, [&](Job& job) {
      job.running = true;
      job.kind = running.first;
    });
    auto refused = commands_.call("rename_backup_folder", {{"name", "Renamed"}});
    EXPECT_EQ(refused.value["message"], running.second);
    EXPECT_EQ(refused.value["ok"], false);
    EXPECT_TRUE(fs::is_directory(dir_ / "Volumes/Stick/Backup"));
  }
  change_locked(commands_.state().job, [](Job& job) { job.running = false; });
  auto renamed = commands_.call("rename_backup_folder", {{"name", "Renamed"}});
  EXPECT_EQ(renamed.value["status"], "renamed");
  EXPECT_TRUE(fs::is_directory(dir_ / "Volumes/Stick/Renamed"));
  // A name that is not a string fails the call itself, unlike the refusals above, which arrive
  // inside a successful reply.
  EXPECT_FALSE(commands_.call("rename_backup_folder", {{"name", 3}}).ok);
}

// Going back to a backup folder this program made, whatever its name and whether or not it holds
// older copies yet, adds to it; a folder of other files is still refused.
TEST_F(EngineCommands, GoingBackToABackupFolderOnAnEarlierDriveFindsIt) {
  write_test_file(dir_ / "Documents/letter.txt", "dear ann");
  Settings settings;
  settings.mode = "pick";
  settings.extra = {(dir_ / "Documents").string()};
  ASSERT_EQ(write_settings(settings), std::nullopt);
  const auto pick = [&](const std::string& drive, const std::string& folder) {
    // The drive's folder has to exist first, or set_destination would answer that the drive can't
    // be reached.
    fs::create_directories(dir_ / "Volumes" / drive);
    return commands_.call("set_destination", {{"root", (dir_ / "Volumes" / drive).string()},
                                              {"kind", "removable"},
                                              {"label", drive},
                                              {"folder", folder}})
        .value;
  };
  const auto back_up = [&] {
    // A failed ASSERT leaves only this lambda, so the test carries on after it.
    ASSERT_TRUE(commands_.call("start_backup").ok);
    const auto job = wait_for_job_end(commands_.state().job);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->error, std::nullopt);
  };
  const std::string family = (dir_ / "Volumes/First/Family Backup").string();

  EXPECT_EQ(pick("First", "Family Backup")["status"], "created");
  back_up();
  // Moving to another drive makes the settings stop naming Family Backup, so finding it again
  // can't rest on the current destination.
  EXPECT_EQ(pick("Second", "")["status"], "created");
  back_up();
  // Older copies would be enough to mark a folder as a backup. Their absence shows that it is
  // found by something else.
  ASSERT_FALSE(fs::exists(family + "/Older copies"));
  const auto again = pick("First", "Family Backup");
  EXPECT_EQ(again["status"], "found");
  EXPECT_EQ(again["message"], family + " is already there. New backups add to it.");

  // Another drive mounted in its place, whose folder of that name holds other files, is not ours.
  pick("Second", "");
  // Same path, other contents: the real folder is set aside and one holding only their.doc takes
  // its place. The refusal here and the "found" after the swap back show that the path alone
  // decides nothing.
  fs::rename(dir_ / "Volumes/First", dir_ / "first drive");
  write_test_file(family + "/their.doc", "not a backup");
  EXPECT_EQ(pick("First", "Family Backup")["ok"], false);
  // The replacement has to go first, since a folder can't be renamed onto one that isn't empty.
  fs::remove_all(dir_ / "Volumes/First");
  fs::rename(dir_ / "first drive", dir_ / "Volumes/First");
  EXPECT_EQ(pick("First", "Family Backup")["status"], "found");

  // Renamed, it is still ours under its new name.
  EXPECT_EQ(commands_.call("rename_backup_folder", {{"name", "Our Photos"}}).value["status"], "renamed");
  pick("Second", "");
  EXPECT_EQ(pick("First", "Our Photos")["status"], "found");

  write_test_file(dir_ / "Volumes/First/Tax papers/2025.pdf", "the only copy");
  const auto refused = pick("First", "Tax papers");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_TRUE(refused["message"].get<std::string>().starts_with("There is already a folder called ")) << refused;
  // The refused pick left the last accepted destination in the settings.
  EXPECT_EQ(load_settings().dest->folder, "Our Photos");
}

// A relative place would be taken under the program's working folder: both commands refuse it
// before anything is made or saved.
TEST_F(EngineCommands, RelativePlacesAreRefusedBeforeAnythingIsMade) {
  const fs::path work = dir_ / "work";
  // Stick really exists under the working folder, so "Stick" and "./Stick" are refused for being
  // relative, not for being missing.
  fs::create_directories(work / "Stick");
  // A local, so it is destroyed before the fixture's members: the old working folder is back
  // before dir_ is removed.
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
  // The listing is recursive and includes folders, so a Stick/Backup made by a refused call would
  // show up as a second entry.
  EXPECT_EQ(made, std::vector<fs::path>{work / "Stick"});
}

}  // namespace
}  // namespace qv::test
