#include "common/private_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace qv {
namespace {

// Each turn of the loop follows another process removing or making the file: a few are plenty.
constexpr int kTurns = 16;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Ours: a plain file of this user's, or of the folder's owner, who can do anything in the folder
// anyway. A drive that keeps no owners (exFAT, FAT) shows every entry as the mount's: when that is
// not this user, the folder we made shows the same owner as our lock. A file with a second name is
// never ours, however it is owned: anyone who can write the folder may link a file of the user's
// there, which we would then change and lock, and whose other opener would hold our lock.
bool is_our_file(const struct stat& status, uid_t folder_owner) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1 &&
         (status.st_uid == ::geteuid() || status.st_uid == folder_owner);
}

// Never waits on a pipe or a device someone put at the name.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

PrivateLock::Outcome PrivateLock::take(int folder, const std::string& name, Opening opening) {
  release();
  error_ = 0;
  folder_ = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!folder_.valid()) {
    error_ = errno;
    return Outcome::unlockable;
  }
  name_ = name;
  struct stat folder_status {};
  if (::fstat(folder, &folder_status) != 0) {
    error_ = errno;
    return Outcome::unlockable;
  }
  for (int turn = 0; turn < kTurns; ++turn) {
    FileDescriptor file(::openat(folder, name.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600));
    int open_error = file.valid() ? 0 : errno;
    const bool writable = file.valid();
    if (!file.valid() && opening == Opening::make_or_read) {
      file = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | kOpenFlags));
      if (!file.valid() && errno != ENOENT) open_error = errno;
    }
    if (!file.valid()) {
      error_ = open_error;
      // What stands at the name and cannot be opened as our file is not ours: it is never touched.
      struct stat there {};
      if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !is_our_file(there, folder_status.st_uid))
        return Outcome::anothers;
      return Outcome::unlockable;
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
      error_ = errno;
      return Outcome::unlockable;
    }
    if (!is_our_file(opened, folder_status.st_uid)) {
      error_ = EACCES;
      return Outcome::anothers;
    }
    // Ours, so only we could have opened it up: no one else may open it from now on.
    if (writable && (opened.st_mode & 077) != 0) ::fchmod(file.get(), 0600);
    int locked;
    while ((locked = ::flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      error_ = errno;
      return errno == EWOULDBLOCK ? Outcome::busy : Outcome::unlockable;
    }
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened)) {
      file_ = std::move(file);
      writable_ = writable;
      error_ = 0;
      return Outcome::held;
    }
    // The holder removed the file as it let go: the lock is the file at the name now.
  }
  error_ = EWOULDBLOCK;
  return Outcome::busy;
}

void PrivateLock::release_and_remove() {
  if (!file_.valid()) return;
  struct stat held {}, there {};
  if (::fstat(file_.get(), &held) == 0 && ::fstatat(folder_.get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_file(held, there))
    ::unlinkat(folder_.get(), name_.c_str(), 0);
  release();
}

}  // namespace qv
