#pragma once
// The one lock that lets a single install or undo at a time touch the program's folder. The
// folder is shared by every user of the computer, and any of them can read it: a lock on the
// folder itself could be held by a user who cannot install, and every install would then stop. So
// the lock is a file of ours inside the folder that only the installing user can open
// (common/private_lock.h); any copy of the program that this user runs meets it there. A file left
// by an install that was cut short is opened for reading where the folder is read-only, and
// removed by the next holder as it lets go.
#include <filesystem>
#include <string_view>

#include "common/file_descriptor.h"
#include "common/private_lock.h"

namespace qv {

inline constexpr std::string_view kProgramFolderLockName = ".quorvale-install-lock";

class ProgramFolderLock {
 public:
  // Takes the lock at once or not at all: it never waits for another holder.
  explicit ProgramFolderLock(const std::filesystem::path& folder);
  ~ProgramFolderLock() { lock_.release_and_remove(); }
  ProgramFolderLock(const ProgramFolderLock&) = delete;
  ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

  bool taken() const { return error_ == 0; }
  // Another process of this user (or another install or undo of this one) holds it.
  bool held_elsewhere() const;
  // What stands at the lock's name is not our file (a pipe, a link, a folder, another user's file):
  // nothing of this user's can take the lock until it is gone.
  bool not_ours() const { return not_ours_; }
  // Why it was not taken: the system's error (EACCES where another user's entry has the lock's name).
  int error() const { return error_; }
  // The program's folder, open while the lock lives: work in it relative to this descriptor.
  int folder() const { return folder_.get(); }

 private:
  FileDescriptor folder_;
  PrivateLock lock_;
  int error_ = 0;
  bool not_ours_ = false;
};

}  // namespace qv
