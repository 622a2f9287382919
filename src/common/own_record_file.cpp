/*
 * Reads a small file whole through one descriptor, and tells by text alone, without touching the
 * disk, whether a name belongs to a record.
 */
#include "common/own_record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/ascii_case.h"
#include "common/file_descriptor.h"

namespace qv {

std::optional<std::string> read_small_file(const std::filesystem::path& path, size_t max_bytes) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // The full bound is allocated up front, whatever the file's size. A file of exactly max_bytes
  // leaves the extra byte unfilled; a larger one fills it and is refused.
  std::string bytes(max_bytes + 1, '\0');
  size_t length = 0;
  while (length < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + length, bytes.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  if (length > max_bytes) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

bool is_record_or_its_temp_name(std::string_view name, std::string_view record) {
  const auto starts_with_record = [&](std::string_view text) {
    return text.size() >= record.size() && ascii_iequals(text.substr(0, record.size()), record);
  };
  if (starts_with_record(name) && name.size() == record.size()) return true;
  // The temporary file: "." + the record's name + ".tmp-...".
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  // For the record "jobs.json", ".Jobs.json.tmp-12-0" matches, but ".TMP-" would not. The prefix
  // match runs first, so substr never starts past the end.
  return starts_with_record(name) && name.substr(record.size()).starts_with(".tmp-");
}

}  // namespace qv
