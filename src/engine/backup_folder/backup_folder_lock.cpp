/*
 * Translates the private lock's outcomes into what a job may do with the folder, and words the
 * refusal.
 */
#include "engine/backup_folder/backup_folder_lock.h"

#include "common/ascii_case.h"
#include "common/text.h"

namespace qv {

// The anchor must still hold its folder: after let_go() its handle is -1.
BackupFolderLock::Outcome BackupFolderLock::take(const BackupFolderAnchor& anchor) {
  switch (lock_.take(anchor.handle(), std::string(kBackupFolderLockName))) {
    case PrivateLock::Outcome::held: return Outcome::held;
    case PrivateLock::Outcome::busy:
    // A stranger's file at the lock's name stops the job just as a running job does.
    case PrivateLock::Outcome::anothers: return Outcome::in_use;
    case PrivateLock::Outcome::unlockable: break;
  }
  return Outcome::unlockable;
}

std::string backup_folder_in_use_text(const std::filesystem::path& folder) {
  return "The backup could not start: the backup folder " + path_text(folder) +
         " is in use by another program or user of this Mac. Try again once it is done.";
}

bool is_backup_folder_lock_name(std::string_view name) { return ascii_iequals(name, kBackupFolderLockName); }

}  // namespace qv
