/*
 * Copies a plain file between two open folders and tells whether two entries hold the same file.
 * Both work through descriptors opened by the same helper, so the facts they use belong to the
 * very file whose bytes are read, even if the name is changed meanwhile. Errors travel through
 * errno, which callers read right after a failed step.
 */
#include "updates/entry_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/file_descriptor.h"

namespace qv {

namespace {

// Non-blocking, so a pipe or a device at the name is never waited on.
FileDescriptor open_plain_file(int folder, const std::string& name, struct stat& status) {
  FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return file;
  // Asked of the open descriptor, not the name, so nothing can be swapped in between the check and
  // the reading.
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return FileDescriptor();
  }
  return file;
}

// Fills the buffer, less only at the file's end; -1 on an error.
ssize_t read_full(int file, std::array<char, 1 << 16>& buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(file, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::optional<int> write_all(int file, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(file, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // Returns the system's error; bytes already written stay in the file.
    if (n < 0) return errno;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> copy_file_at(int from, const std::string& name, int work, const char* work_name) {
  struct stat status {};
  FileDescriptor source = open_plain_file(from, name, status);
  if (!source.valid()) return errno;
  // A file made here is open to its owner alone until its bytes are in and the source's mode is
  // set. After an error the partly written file is left in place.
  FileDescriptor copy(::openat(work, work_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.valid()) return errno;
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t n = read_full(source.get(), buffer);
    if (n < 0) return errno;
    if (n == 0) break;
    if (auto error = write_all(copy.get(), buffer.data(), static_cast<size_t>(n))) return error;
  }
  // The order matters: each write changes the modification time, so the times are set after the
  // last one, and the sync comes last to cover them too.
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  if (::fchmod(copy.get(), status.st_mode & 07777) != 0 || ::futimens(copy.get(), times) != 0 ||
      ::fsync(copy.get()) != 0)
    return errno;
  // Closed by hand because close can still report a failed write; release keeps the destructor
  // from closing the descriptor again.
  if (::close(copy.release()) != 0) return errno;
  return std::nullopt;
}

bool same_file_or_copy(int folder_a, const std::string& name_a, int folder_b, const std::string& name_b) {
  struct stat a {}, b {};
  if (::fstatat(folder_a, name_a.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstatat(folder_b, name_b.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  // One device and inode means two names for one file, so no bytes need reading.
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  FileDescriptor file_a = open_plain_file(folder_a, name_a, a);
  FileDescriptor file_b = open_plain_file(folder_b, name_b, b);
  // Times are compared in whole seconds, so a drive that drops the fractions still matches.
  if (!file_a.valid() || !file_b.valid() || a.st_size != b.st_size || a.st_mode != b.st_mode ||
      a.st_mtim.tv_sec != b.st_mtim.tv_sec)
    return false;
  std::array<char, 1 << 16> bytes_a{}, bytes_b{};
  for (;;) {
    const ssize_t n = read_full(file_a.get(), bytes_a);
    if (n < 0) return false;
    // Full reads keep both files in step: 100000 bytes compare as 65536, then 34464, then 0, which
    // ends in true. A read error counts as not the same.
    if (read_full(file_b.get(), bytes_b) != n || std::memcmp(bytes_a.data(), bytes_b.data(), size_t(n)) != 0)
      return false;
    if (n == 0) return true;
  }
}

}  // namespace qv
