/*
 * Reads, writes and recognises the small file that gives a backup folder its identity. Reading
 * accepts nothing but 32 lower-case hex digits with at most one newline after them, and marking
 * reads first so that a folder keeps the id it already has. The name test also covers the
 * temporary file an atomic write can leave, and the listing test relies on it to tell other
 * content from the mark.
 */
#include "engine/backup_folder_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>

#include "common/ascii_case.h"
#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "common/random_bytes.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr size_t kIdBytes = 16;
constexpr size_t kIdChars = 2 * kIdBytes;

bool is_id(std::string_view text) {
  if (text.size() != kIdChars) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<std::string> read_backup_folder_mark(const fs::path& folder) {
  // A drive may hold anything under this name: only a small regular file is read.
  const fs::path mark = folder / std::string(kBackupFolderMarkName);
  // Without O_NONBLOCK, opening a FIFO would wait for a writer, and O_NOFOLLOW makes the open fail
  // on a symbolic link. The fstat then looks at the very file that was opened.
  FileDescriptor file(::open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Room for the 32 digits, the newline and one byte more: a longer file fills all 34 and still
  // leaves at least 33 once a newline is cut, so is_id turns it down.
  std::array<char, kIdChars + 2> bytes{};
  size_t length = 0;
  while (length < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + length, bytes.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += static_cast<size_t>(n);
  }
  std::string_view text(bytes.data(), length);
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (!is_id(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> mark_backup_folder(const fs::path& folder) {
  if (auto id = read_backup_folder_mark(folder)) return id;
  std::string id = random_hex(kIdBytes);
  if (!write_file_atomic(folder / std::string(kBackupFolderMarkName), id + "\n").empty()) return std::nullopt;
  return id;
}

bool is_backup_folder_mark_name(std::string_view name) {
  const std::string_view own = kBackupFolderMarkName;
  const auto starts_with_own = [&](std::string_view text) {
    return text.size() >= own.size() && ascii_iequals(text.substr(0, own.size()), own);
  };
  if (starts_with_own(name) && name.size() == own.size()) return true;
  // The temporary file the mark is written to first: "." + the mark's name + ".tmp-...".
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  return starts_with_own(name) && name.substr(own.size()).starts_with(".tmp-");
}

bool holds_more_than_its_mark(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!is_backup_folder_mark_name(it->path().filename().native())) return true;
  return false;
}

}  // namespace qv
