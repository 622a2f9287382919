#include "updates/program_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qv {

ProgramFolderLock::ProgramFolderLock(const std::filesystem::path& folder)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!folder_.valid()) {
    error_ = errno;
    return;
  }
  // A lock of the open folder, not of a process: two threads of one process exclude each other
  // too, and it goes with the descriptor, so a crash or a kill frees it.
  while (::flock(folder_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    folder_ = FileDescriptor();
    return;
  }
}

bool ProgramFolderLock::held_elsewhere() const { return error_ == EWOULDBLOCK; }

}  // namespace qv
