/*
 * Points a backup job at real temporary folders and steers it through state_.job and
 * state_.progress, each guarded by its own mutex. The constructor sets the environment and writes
 * the settings, which the job needs before it starts. A test then either calls backup(), or
 * start_paused_at_first_file(), resume() and wait_for_end() in that order.
 */
#include "backup_fixture.h"

#include <chrono>
#include <thread>

#include "engine/backup_folder/known_folders.h"
#include "fakes/app/job_wait.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace fs = std::filesystem;

BackupFixture::BackupFixture() {
  fs::create_directories(source_);
  fs::create_directories(drive_);
  env_ = system_backup_environment();
  // A fixed 4 TB drive with 2 TB free keeps the room check independent of the disk the tests run
  // on.
  env_.volume_space = [](const std::string&) { return VolumeSpace{4'000'000'000'000, 2'000'000'000'000}; };
  env_.dest_space = [](const Dest&) { return VolumeSpace{4'000'000'000'000, 2'000'000'000'000}; };
  env_.eject_drive = [](const std::string&) { return false; };
  env_.now_secs = [this] { return clock_; };
  env_.phones = {};
  change_settings([](Settings&) {});
}

void BackupFixture::change_settings(const std::function<void(Settings&)>& change) {
  // Starting from fresh settings means changes of an earlier call do not add up; an empty change
  // restores the defaults.
  Settings settings;
  settings.mode = "pick";
  settings.extra = {source_.string()};
  settings.dest = Dest{drive_.string(), "removable", "Backup Drive", "Quorvale Backup"};
  change(settings);
  ASSERT_EQ(write_settings(settings), std::nullopt);
}

void BackupFixture::made_by_an_earlier_backup() {
  fs::create_directories(backup_folder_);
  remember_backup_folder(backup_folder_);
}

void BackupFixture::start() { ASSERT_EQ(start_backup_job(state_.job, state_.progress, env_), std::nullopt); }

Job BackupFixture::wait_for_end() {
  if (auto job = wait_for_job_end(state_.job)) return *job;
  ADD_FAILURE() << "the backup did not end";
  return {};
}

BackupFixture::~BackupFixture() {
  if (job_thread_.joinable()) job_thread_.join();
}

void BackupFixture::start_paused_at_first_file() {
  {
    std::lock_guard lock(state_.job->mutex);
    // run_backup is called directly below, so the running mark that makes start_backup_job refuse
    // a second job is set by hand.
    state_.job->value = Job{};
    state_.job->value.running = true;
    state_.job->value.kind = "backup";
  }
  {
    std::lock_guard lock(state_.progress->mutex);
    state_.progress->value = Progress{};
    // Set before the thread starts, so the job cannot copy anything first.
    state_.progress->value.paused = true;
  }
  job_thread_ = std::thread([this] { run_backup(state_.job, state_.progress, env_); });
  // The lock is taken anew for each look, which lets the job write its progress in between.
  const bool reached = test::eventually([&] {
    std::lock_guard lock(state_.progress->mutex);
    return !state_.progress->value.current.empty();
  });
  if (!reached) ADD_FAILURE() << "the backup never reached its first file";
}

void BackupFixture::resume() {
  std::lock_guard lock(state_.progress->mutex);
  state_.progress->value.paused = false;
}

Job BackupFixture::backup() {
  start();
  return wait_for_end();
}

fs::path BackupFixture::only_set() const { return only_set(backup_folder_); }

fs::path BackupFixture::only_set(const fs::path& backup_folder) {
  std::vector<fs::path> sets;
  std::error_code error;  // no "Older copies" is no set
  for (const auto& entry : fs::directory_iterator(backup_folder / "Older copies", error)) sets.push_back(entry.path());
  EXPECT_EQ(sets.size(), 1u) << "sets of older copies in " << backup_folder;
  return sets.empty() ? fs::path() : sets[0];
}

}  // namespace qv::test
