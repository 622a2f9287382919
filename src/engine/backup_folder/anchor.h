#pragma once
// The backup folder a job holds while it writes: opened once, and known together with the
// destination's root by device and inode. A drive pulled out while the job has files open on it
// stays alive for those handles (copies into it still succeed), so only the paths tell that it
// went: they then lead somewhere else, or nowhere.
#include <sys/types.h>

#include <filesystem>

#include "common/file_descriptor.h"

namespace qv {

// What a job that writes to the backup says when its drive went (Where::gone).
inline constexpr const char* kBackupDriveGoneText = "The backup drive was unplugged or can't be reached.";

class BackupFolderAnchor {
 public:
  enum class Where {
    same,   // the paths still lead to the folder and the drive the job holds
    moved,  // the root is still the drive, but the folder is no longer under its name
    gone,   // the root is no longer the drive (unplugged, unmounted, or not there)
  };

  // Opens the folder and notes both identities. Gives 0, or the errno of the failing step.
  int take(const std::filesystem::path& root, const std::filesystem::path& folder);
  // The same for a root the caller holds open (and judged as it holds it): the root is known by
  // that handle and the folder, one name inside the root, is opened through it, never by a path
  // that may lead elsewhere by then (the folder a share or drive that went away leaves behind).
  int take(const FileDescriptor& root_handle, const std::filesystem::path& root, const std::filesystem::path& folder);
  Where where() const;

  // Opens the folder `rel` below the held folder, making what is missing, one component at a time
  // through the handle: nothing is ever made through a path that may now lead to the computer's own
  // disk, and links are never followed. Gives 0, or the errno of the failing step.
  int open_below(const std::filesystem::path& rel, FileDescriptor& opened) const;

  // The held folder itself (a path-only handle: a base for *at calls), -1 once let go.
  int handle() const { return handle_.get(); }

  // Closes the held folder, so that the job keeps nothing open on the drive: an eject refuses
  // while anything is ("target is busy"). where() still answers by the paths; open_below fails.
  void let_go();

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  static bool identity_of(const std::filesystem::path& path, Identity& identity);

  std::filesystem::path root_, folder_;
  Identity root_identity_, folder_identity_;
  FileDescriptor handle_;
};

}  // namespace qv
