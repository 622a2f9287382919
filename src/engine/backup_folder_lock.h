#pragma once
// One job at a time in a backup folder, across processes: another user of this computer, or a
// copy of the program with a data folder of its own, may back up into the same folder, and two
// jobs there would each copy every file and take the other's copies for their own.
//
// The lock is the kernel's lock on the folder itself (flock on a descriptor of the folder), so a
// link to the folder and a second mount of its drive meet at the same lock, and it goes when the
// job lets go of it or its process ends, however. The kernel keeps it on this computer: it meets
// the jobs of every process here, not those of another computer on a shared folder. A FUSE drive
// gives each spelling of a name a node of its own, so there two spellings that differ in case are
// two locks. Where a drive takes no lock on a folder, a job goes on as it did before locks.
#include "common/file_descriptor.h"
#include "engine/backup_folder/anchor.h"

namespace qv {

class BackupFolderLock {
 public:
  enum class Outcome {
    held,       // this job has the folder to itself until release()
    busy,       // another job holds it
    unlockable, // the folder cannot be opened for a lock, or its drive takes none: the job goes on without
  };

  // Takes the lock on the folder the anchor holds, without waiting.
  Outcome take(const BackupFolderAnchor& anchor);
  // Lets other jobs in. A held folder also keeps its drive from being ejected.
  void release() { folder_ = FileDescriptor(); }

 private:
  FileDescriptor folder_;
};

}  // namespace qv
