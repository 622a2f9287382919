#include "updates/program_folder_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace qv {

ProgramFolderLock::ProgramFolderLock(const std::filesystem::path& folder)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!folder_.valid()) {
    error_ = errno;
    return;
  }
  // A lock of an open file, not of a process: two threads of one process exclude each other too,
  // and it goes with the descriptor, so a crash or a kill frees it.
  const auto taken = lock_.take(folder_.get(), std::string(kProgramFolderLockName), PrivateLock::Opening::make_or_read);
  if (taken == PrivateLock::Outcome::held) return;
  not_ours_ = taken == PrivateLock::Outcome::anothers;
  error_ = not_ours_ ? EACCES : lock_.error();
  if (error_ == 0) error_ = EIO;
  folder_ = FileDescriptor();
}

bool ProgramFolderLock::held_elsewhere() const { return error_ == EWOULDBLOCK; }

}  // namespace qv
