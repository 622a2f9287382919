/*
 * Builds the list of folders offered from the home folder. Each directory entry passes through
 * keep_user_folder, then the default folders replace entries of the same name, and the result is
 * sorted. Without a home folder, or when it cannot be opened, only the default folders that exist
 * are listed.
 */
#include "engine/place/user_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "common/ascii_case.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "common/fold_case.h"

namespace qv {

std::optional<UserFolder> keep_user_folder(const std::filesystem::path& home, int dir_fd, const char* raw_name) {
  struct stat status {};
  // The entry itself is tested, not what it points to, so a link to a folder is refused.
  if (fstatat(dir_fd, raw_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  const std::string name = utf8_lossy(raw_name);
  if (name.starts_with('.') || name == "Applications" || name == "Library" || ascii_iequals(name, "AppData")) {
    return std::nullopt;
  }
  // The path keeps the raw name, because utf8_lossy may change bytes and the changed name would
  // not open.
  return UserFolder{name, path_text(home / raw_name), ""};
}

std::vector<UserFolder> user_folders() {
  std::vector<UserFolder> folders;
  if (const auto home = home_folder()) {
    if (DIR* dir = opendir(home->c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (auto folder = keep_user_folder(*home, dirfd(dir), entry->d_name)) folders.push_back(std::move(*folder));
      }
      closedir(dir);
    }
  }
  for (UserFolder& standard : default_folders()) {
    // Removing by name in any case avoids a double entry: a listed "documents" gives way to a
    // default "Documents". This must come before the move below, which empties standard.
    std::erase_if(folders, [&](const UserFolder& folder) { return ascii_iequals(folder.name, standard.name); });
    std::error_code error;
    if (std::filesystem::is_directory(standard.path, error)) folders.push_back(std::move(standard));
  }
  std::stable_sort(folders.begin(), folders.end(), [](const UserFolder& a, const UserFolder& b) {
    return lower_text(a.name) < lower_text(b.name);
  });
  return folders;
}

nlohmann::ordered_json user_folder_json(const UserFolder& folder) {
  return {{"name", folder.name}, {"path", folder.path}, {"cloud", folder.cloud}};
}

}  // namespace qv
