#include "engine/backup_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qv {

BackupFolderLock::Outcome BackupFolderLock::take(const BackupFolderAnchor& anchor) {
  // The anchor's handle only names the folder; a lock needs the folder opened.
  FileDescriptor folder(::openat(anchor.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return Outcome::unlockable;
  while (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Outcome::busy : Outcome::unlockable;
  }
  folder_ = std::move(folder);
  return Outcome::held;
}

}  // namespace qv
