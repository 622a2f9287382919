#pragma once
// The one lock that lets a single install or undo at a time touch the program's folder. The
// folder is shared by every user of the computer, so the lock is taken on the folder itself: any
// copy of the program, whoever runs it, meets it there, and a read-only folder takes it too.
#include <filesystem>

#include "common/file_descriptor.h"

namespace qv {

class ProgramFolderLock {
 public:
  // Takes the lock at once or not at all: it never waits for another holder.
  explicit ProgramFolderLock(const std::filesystem::path& folder);

  bool taken() const { return error_ == 0; }
  // Another process (or another install or undo of this one) holds it.
  bool held_elsewhere() const;
  // Why it was not taken: the system's error.
  int error() const { return error_; }
  // The program's folder, open while the lock lives: work in it relative to this descriptor.
  int folder() const { return folder_.get(); }

 private:
  FileDescriptor folder_;
  int error_ = 0;
};

}  // namespace qv
