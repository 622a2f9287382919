#include "engine/find/browse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/json_record.h"
#include "common/text.h"
#include "engine/backup_folder/gate.h"
#include "engine/find/backup_path.h"
#include "engine/index/backup_tree_walk.h"
#include "common/fold_case.h"
#include "common/path_components.h"
#include "engine/place/junk_rules.h"

namespace qv {
namespace {

struct Listed {
  bool is_dir;
  std::string sort_key;
  nlohmann::ordered_json entry;
};

}  // namespace

std::optional<nlohmann::ordered_json> browse_entry(int dir_fd, const char* raw_name, const std::filesystem::path& shown_folder,
                                                   bool at_top) {
  const std::string name = utf8_lossy(raw_name);
  if (is_backup_own_file(name, at_top)) return std::nullopt;
  struct stat status {};
  if (fstatat(dir_fd, raw_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const bool is_dir = S_ISDIR(status.st_mode);
  return nlohmann::ordered_json{{"name", name},
                                {"path", path_text(shown_folder / raw_name)},
                                {"is_dir", is_dir},
                                {"size", is_dir ? 0 : static_cast<uint64_t>(status.st_size)},
                                {"modified", modified_secs(status)}};
}

std::variant<nlohmann::ordered_json, std::string> browse_folder(const std::filesystem::path& folder, std::string_view path) {
  std::filesystem::path shown = folder;
  std::vector<std::filesystem::path> folders{folder};
  const bool at_top =
      path.empty() || split_components(std::filesystem::path(std::string(path))).size() == split_components(folder).size();
  if (!path.empty()) {
    auto resolved = resolve_in_backup(folder, path);
    if (auto* refusal = std::get_if<std::string>(&resolved)) return *refusal;
    const PathInBackup& asked = std::get<PathInBackup>(resolved);
    shown = asked.text;
    folders = {asked.actual};
    for (const PlaceInBackup& alike : asked.alike) folders.push_back(alike.actual);
  }
  std::vector<Listed> listed;
  int first_error = 0;
  bool opened = false;
  for (const auto& actual : folders) {
    DIR* dir = opendir(actual.c_str());
    if (!dir) {
      if (first_error == 0) first_error = errno;
      continue;
    }
    opened = true;
    while (const dirent* raw = readdir(dir)) {
      if (std::strcmp(raw->d_name, ".") == 0 || std::strcmp(raw->d_name, "..") == 0) continue;
      auto entry = browse_entry(dirfd(dir), raw->d_name, shown, at_top);
      if (!entry) continue;
      const bool is_dir = (*entry)["is_dir"].get<bool>();
      listed.push_back({is_dir, lower_text((*entry)["name"].get<std::string>()), std::move(*entry)});
    }
    closedir(dir);
  }
  if (!opened) return "Could not open " + path_text(shown) + ": " + os_error_text(first_error);
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.sort_key < b.sort_key;
  });
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (Listed& item : listed) entries.push_back(std::move(item.entry));
  return nlohmann::ordered_json{{"root", path_text(folder)}, {"path", path_text(shown)}, {"entries", std::move(entries)}};
}

std::variant<nlohmann::ordered_json, std::string> browse(std::string_view path) {
  auto folder = backup_folder_or_error();
  if (auto* refusal = std::get_if<std::string>(&folder)) return *refusal;
  return browse_folder(std::get<std::filesystem::path>(folder), path);
}

}  // namespace qv
