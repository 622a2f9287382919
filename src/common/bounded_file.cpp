/*
 * Opens the path once, then checks and reads through that one descriptor, so a file swapped in at
 * the path afterwards is not the one read.
 */
#include "common/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/file_descriptor.h"

namespace qv {

std::optional<std::string> read_bounded_file(const std::filesystem::path& path, size_t most) {
  // O_NONBLOCK lets the open of a named pipe return at once, so that the S_ISREG check can refuse
  // it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (static_cast<uint64_t>(status.st_size) > most) return std::nullopt;
  // The size read above may have grown meanwhile: one byte past the bound tells it.
  std::string bytes(static_cast<size_t>(status.st_size) + 1, '\0');
  size_t length = 0;
  for (;;) {
    if (length == bytes.size()) {
      if (bytes.size() > most) return std::nullopt;
      // Growth stops at most + 1: with most 100 and a size of 40 the buffer goes 41, 82, 101, and
      // filling 101 means refusal.
      bytes.resize(std::min(most + 1, bytes.size() * 2));
    }
    const ssize_t n = ::read(file.get(), bytes.data() + length, bytes.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  if (length > most) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace qv
