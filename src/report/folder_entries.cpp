/*
 * Reads one folder, without descending, through a directory handle that CloseDir closes on every
 * way out, even when the callback throws.
 */
#include "report/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>

#include <memory>

namespace qv {

namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool for_each_entry(const std::filesystem::path& folder,
                    const std::function<void(std::string_view name, const struct stat& status)>& visit) {
  std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    // Following links here would report the target's type, and callers could not tell a link from
    // a folder.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The name points into the directory entry, so a callback that keeps it must copy it.
    visit(name, status);
  }
  return true;
}

}  // namespace qv
