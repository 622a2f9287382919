#pragma once
// The backup job: brings the backup folder up to date with the sources on a thread of its own,
// reporting through the job and progress records and recording one run in the history.
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/settings.h"
#include "engine/backup/phone_step.h"
#include "mac/volume_space.h"

namespace qv {

// What the job asks of the world outside the file system; tests replace parts of it.
struct BackupEnvironment {
  std::function<std::optional<VolumeSpace>(const Dest& dest)> dest_space;
  std::function<std::optional<VolumeSpace>(const std::string& root)> volume_space;
  std::function<bool(const std::string& root)> eject_drive;
  std::function<int64_t()> now_secs;  // the clock of the dated set's stamp
  PhoneBackupHooks phones;
};
BackupEnvironment system_backup_environment();

// Refuses while a job runs or an update installs; otherwise marks a backup as running, resets the
// progress and starts the job thread. Gives nothing, or the refusal.
std::optional<std::string> start_backup_job(const SharedJob& job, const SharedProgress& progress,
                                            BackupEnvironment environment = system_backup_environment());

// The body of the job thread. Always ends the job with a result or an error.
void run_backup(const SharedJob& job, const SharedProgress& progress, const BackupEnvironment& environment);

}  // namespace qv
