/*
 * Pins a backup folder by an open handle and by device and inode, so a job can tell whether its
 * paths still lead there. Either take() fills the identities and the handle; where() then compares
 * the paths with those identities, while open_below() works from the handle alone.
 */
#include "engine/backup_folder/anchor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/path_components.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

// Close-on-exec keeps programs started by this process from inheriting the handle and holding the
// drive busy.
constexpr int kFolderHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

bool BackupFolderAnchor::identity_of(const fs::path& path, Identity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

int BackupFolderAnchor::take(const fs::path& root, const fs::path& folder) {
  root_ = root;
  folder_ = folder;
  if (!identity_of(root, root_identity_)) return errno;
  handle_ = FileDescriptor(::open(folder.c_str(), kFolderHandle));
  if (!handle_.valid()) return errno;
  struct stat status {};
  if (::fstat(handle_.get(), &status) != 0) return errno;
  folder_identity_ = {status.st_dev, status.st_ino};
  return 0;
}

int BackupFolderAnchor::take(const FileDescriptor& root_handle, const fs::path& root, const fs::path& folder) {
  root_ = root;
  folder_ = folder;
  struct stat status {};
  if (::fstat(root_handle.get(), &status) != 0) return errno;
  root_identity_ = {status.st_dev, status.st_ino};
  // The folder must sit directly in the root: for /Volumes/A, /Volumes/A/B passes and
  // /Volumes/A/x/B gives EINVAL.
  if (!same_components(folder.parent_path(), root)) return EINVAL;
  handle_ = FileDescriptor(::openat(root_handle.get(), folder.filename().c_str(), kFolderHandle | O_NOFOLLOW));
  if (!handle_.valid()) return errno;
  if (::fstat(handle_.get(), &status) != 0) return errno;
  folder_identity_ = {status.st_dev, status.st_ino};
  return 0;
}

BackupFolderAnchor::Where BackupFolderAnchor::where() const {
  Identity now;
  // The root is asked first: with the drive gone the folder's path fails too, and would otherwise
  // read as moved.
  if (!identity_of(root_, now) || now != root_identity_) return Where::gone;
  if (!identity_of(folder_, now) || now != folder_identity_) return Where::moved;
  return Where::same;
}

void BackupFolderAnchor::let_go() { handle_ = FileDescriptor(); }

int BackupFolderAnchor::open_below(const fs::path& rel, FileDescriptor& opened) const {
  // A second handle on the same folder, so that stepping down replaces this one and leaves handle_
  // open.
  FileDescriptor at(::openat(handle_.get(), ".", kFolderHandle));
  if (!at.valid()) return errno;
  for (const auto& part : rel) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return EINVAL;
    // An existing name is accepted here; if it is a file or a link, the open below refuses it.
    if (::mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    FileDescriptor next(::openat(at.get(), part.c_str(), kFolderHandle | O_NOFOLLOW));
    if (!next.valid()) return errno;
    at = std::move(next);
  }
  // Set only on full success, though folders made before a failing step stay.
  opened = std::move(at);
  return 0;
}

}  // namespace qv
