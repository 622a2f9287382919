/*
 * Compares two files chunk by chunk and stops at the first difference or error.
 */
#include "engine/copy/same_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/file_descriptor.h"

namespace qv {
namespace {

constexpr size_t kChunk = 1 << 20;

// Fills the buffer from the file unless it ends first; the bytes read, or -1 on an error.
ssize_t read_fully(int fd, char* buffer, size_t size) {
  size_t got = 0;
  // One read may return less than asked; filling the buffer keeps both files at the same offset
  // for the comparison.
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

bool same_bytes(int folder_a, const char* name_a, int folder_b, const char* name_b) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOFOLLOW makes a link
  // fail to open.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  FileDescriptor a(::openat(folder_a, name_a, flags)), b(::openat(folder_b, name_b, flags));
  if (!a.valid() || !b.valid()) return false;
  // Each thread keeps its own buffers and reuses them in later calls.
  thread_local std::unique_ptr<char[]> left = std::make_unique_for_overwrite<char[]>(kChunk);
  thread_local std::unique_ptr<char[]> right = std::make_unique_for_overwrite<char[]>(kChunk);
  for (;;) {
    const ssize_t got_a = read_fully(a.get(), left.get(), kChunk), got_b = read_fully(b.get(), right.get(), kChunk);
    // A short count means that file has ended, so different counts mean different lengths.
    if (got_a < 0 || got_b < 0 || got_a != got_b) return false;
    if (got_a == 0) return true;
    if (std::memcmp(left.get(), right.get(), static_cast<size_t>(got_a)) != 0) return false;
  }
}

}  // namespace qv
