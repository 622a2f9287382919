#pragma once
// One job at a time in a backup folder, across processes: another user of this computer, or a
// copy of the program with a data folder of its own, may back up into the same folder, and two
// jobs there would each copy every file and take the other's copies for their own.
//
// The lock is a file of ours directly inside the proven backup folder, that only this user can
// open (common/private_lock.h): drives are readable by all, so a lock on the folder itself could
// be held by any user of the computer, and our backups would stop for as long as they held it.
// The file is reached through the folder's handle, so a link to the folder and a second mount of
// its drive meet at the same lock; it goes when the job lets go of it (the file is then removed)
// or its process ends, however. The kernel keeps it on this computer: it meets the jobs of every
// process here, not those of another computer on a shared folder. Where a drive takes no lock, or
// the file cannot be made (a read-only or full drive), a job goes on as it did before locks.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/private_lock.h"
#include "engine/backup_folder/anchor.h"

namespace qv {

inline constexpr std::string_view kBackupFolderLockName = ".quorvale-backup-lock";

class BackupFolderLock {
 public:
  enum class Outcome {
    held,        // this job has the folder to itself until release()
    // another job holds it, or what stands at the lock's name is not our plain file with one name
    // (another user's file, a link, a folder, a file of ours linked there too): it is left as it
    // is, and no job runs on a folder it cannot lock
    in_use,
    unlockable,  // the lock cannot be made there, or the drive takes none: the job goes on without
  };

  BackupFolderLock() = default;
  ~BackupFolderLock() { release(); }
  BackupFolderLock(const BackupFolderLock&) = delete;
  BackupFolderLock& operator=(const BackupFolderLock&) = delete;

  // Takes the lock in the folder the anchor holds, without waiting.
  Outcome take(const BackupFolderAnchor& anchor);
  // Lets other jobs in, and leaves nothing of the lock in the folder. A held folder also keeps its
  // drive from being ejected.
  void release() { lock_.release_and_remove(); }

 private:
  PrivateLock lock_;
};

// What a job that found the folder in use ends with, and History keeps.
std::string backup_folder_in_use_text(const std::filesystem::path& folder);

// True for the lock's name, as a drive that ignores case may also spell it: at the backup folder's
// top no view of the backup shows it, and a backup never takes it for a copy of the user's.
bool is_backup_folder_lock_name(std::string_view name);

}  // namespace qv
