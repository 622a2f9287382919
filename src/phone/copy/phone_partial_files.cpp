/*
 * Names, recognises and deletes the unfinished files of a phone copy. The sweep opens the phone
 * folder and walks down depth first, reaching each entry through its parent's open descriptor
 * rather than a rebuilt path. A name is tested before the entry's type. Failures are not reported:
 * what cannot be opened or deleted stays, and the walk goes on.
 */
#include "phone/copy/phone_partial_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/plain_file_name.h"
#include "engine/copy/copying.h"

namespace qv {
namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kHelperTempPrefix = ".qv-phone-";
constexpr size_t kHelperTempRandomBytes = 6;  // mkstemp's XXXXXX
// Far deeper than any phone's folders; a deeper tree is not ours to walk.
constexpr unsigned kMaxDepth = 64;

bool is_folder_entry(int folder, const dirent& entry) {
  // Some file systems leave d_type unknown, and only then is a stat paid for. It does not follow
  // links, so a link to a folder is not taken for a folder.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st {};
  return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool is_file_entry(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat st {};
  return ::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Takes the open folder and closes it.
void remove_partials_in(int folder, unsigned depth) {
  DIR* listing = ::fdopendir(folder);
  // On success the listing owns the descriptor and closedir closes it; on failure it still has to
  // be closed here.
  if (!listing) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // A folder with a partial file's name fails the type test and is walked like any other folder.
    if (is_phone_partial_name(name) && is_file_entry(::dirfd(listing), *entry)) {
      ::unlinkat(::dirfd(listing), name, 0);
    } else if (depth < kMaxDepth && is_folder_entry(::dirfd(listing), *entry)) {
      const int below = ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (below >= 0) remove_partials_in(below, depth + 1);
    }
  }
  ::closedir(listing);
}

}  // namespace

std::string phone_part_name(std::string_view file_name) {
  return temp_copy_name("." + with_safe_name_bytes(file_name), kPartSuffix);
}

bool is_phone_partial_name(std::string_view name) {
  // At least one character must stand between the dot and the suffix: ".a.part" passes, "..part"
  // and ".part" do not.
  const bool part = name.size() > 1 + kPartSuffix.size() && name.front() == '.' && name.ends_with(kPartSuffix);
  // The length must match exactly, 10 + 6 = 16 characters, but the last six may be anything.
  const bool helper_temp = name.size() == kHelperTempPrefix.size() + kHelperTempRandomBytes &&
                           name.starts_with(kHelperTempPrefix);
  return part || helper_temp;
}

void remove_phone_partial_files(const std::filesystem::path& phone_folder) {
  const int folder = ::open(phone_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder >= 0) remove_partials_in(folder, 0);
}

}  // namespace qv
