#pragma once
// A backup set up on real folders in a temporary directory: a home, a source folder
// "Documents" outside it, a destination drive folder and settings that point at them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/history.h"
#include "app/settings.h"
#include "engine/backup/backup_job.h"
#include "fakes/app/test_home.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"

namespace qv::test {

class BackupFixture : public ::testing::Test {
 protected:
  BackupFixture();

  // Starts a backup with the fixture's environment and waits for it to end.
  Job backup();
  // Starts a backup and gives back at once.
  void start();
  // Runs a backup on a thread of the test's own with the progress paused from the start, and
  // waits until the job holds before its first file.
  void start_paused_at_first_file();
  void resume();
  // Waits until the job ends (fails the test after 60 s).
  Job wait_for_end();
  // Writes the fixture's settings with a change applied.
  void change_settings(const std::function<void(Settings&)>& change);
  // The backup folder as an earlier backup left it: there, and known as ours. Tests that put what
  // a backup leaves into the folder first make it so, as a backup never goes into a folder of
  // other files.
  void made_by_an_earlier_backup();

  std::filesystem::path src(std::string_view rel) const { return source_ / std::string(rel); }
  std::filesystem::path copy(std::string_view rel) const { return backup_folder_ / "Documents" / std::string(rel); }
  // The one dated set in "Older copies" (fails the test when there is not exactly one).
  std::filesystem::path only_set() const;
  static std::filesystem::path only_set(const std::filesystem::path& backup_folder);

  TestHome home_;
  TempFolder dir_{"qv-backup"};
  ScopedEnv volumes_env_{"QV_VOLUMES_DIR", (dir_ / "Volumes").string()};
  PlainFolderDrives drives_;
  std::filesystem::path source_ = dir_ / "Documents";
  std::filesystem::path drive_ = dir_ / "Volumes/Backup Drive";
  std::filesystem::path backup_folder_ = drive_ / "Quorvale Backup";
  AppState state_ = new_app_state();
  BackupEnvironment env_;
  int64_t clock_ = 1797000000;  // the stamp's clock: 2026-12-11
  std::thread job_thread_;

  ~BackupFixture() override;
};

}  // namespace qv::test
