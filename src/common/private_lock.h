#pragma once
// A lock that only this user can take: a file of ours in a folder, made 0600 and opened without
// following links, locked with the kernel's flock. A lock on a folder itself, or on a file that
// others may open, can be held by any user who can read it, and that user would then stop our
// jobs; a file of another user at our name is never taken for ours (but one of the folder's owner
// is: that owner can do anything in the folder, and a drive that keeps no owners shows its mount's
// owner for every entry).
//
// A holder may remove the file as it lets go, so a lock is held only once the file still stands at
// its name after the flock: a taker that met the old file tries again with the new one.
#include <string>

#include "common/file_descriptor.h"

namespace qv {

class PrivateLock {
 public:
  enum class Outcome {
    held,        // this process has it until release()
    busy,        // another process (or another hold in this one) has it
    anothers,    // the name holds what is not our plain file: another user's file, a link, a folder
    unlockable,  // the file cannot be opened or made (a read-only or full drive), or the drive takes no locks
  };
  // How the file is opened: made when missing and written, or read only when it cannot be written
  // (flock works on that too: a read-only folder still meets the lock).
  enum class Opening { make, make_or_read };

  // Takes the lock of `name` in the open folder, without waiting. error() tells why when not held.
  Outcome take(int folder, const std::string& name, Opening opening = Opening::make);
  // Lets go and leaves the file for the next holder. Nothing of the folder stays open either (a
  // drive with anything open on it refuses to eject).
  void release() {
    file_ = FileDescriptor();
    folder_ = FileDescriptor();
  }
  // Removes the file, then lets go: nothing is left in the folder.
  void release_and_remove();

  bool held() const { return file_.valid(); }
  // The locked file, while held (open for writing unless only reading was possible).
  int file() const { return file_.get(); }
  bool writable() const { return writable_; }
  int error() const { return error_; }

 private:
  FileDescriptor folder_;
  std::string name_;
  FileDescriptor file_;
  bool writable_ = false;
  int error_ = 0;
};

}  // namespace qv
