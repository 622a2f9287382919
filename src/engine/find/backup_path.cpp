#include "engine/find/backup_path.h"

#include <dirent.h>

#include <cstring>

#include "common/text.h"
#include "common/fold_case.h"
#include "common/path_components.h"

namespace qv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A hostile backup could hold many names that read alike in many folders; enough is enough.
constexpr size_t kMaxAlike = 256;

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The entries of `folder` whose names, read as text, equal `name`; the name itself when none
// does. Only names holding U+FFFD are looked up in the folder.
std::vector<std::filesystem::path> entries_read_as(const std::filesystem::path& folder,
                                                   const std::filesystem::path& name) {
  std::vector<std::filesystem::path> found;
  if (name.native().find(kReplacement) != std::string::npos) {
    if (DIR* dir = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (utf8_lossy(entry->d_name) == name.native()) found.push_back(folder / entry->d_name);
      }
      closedir(dir);
    }
  }
  if (found.empty()) found.push_back(folder / name);
  return found;
}

}  // namespace

std::variant<PathInBackup, std::string> resolve_in_backup(const std::filesystem::path& folder, std::string_view asked) {
  const std::string refusal(kNotInBackup);
  // The system would read a path only up to a NUL byte, so such a text is never a path in the backup.
  if (asked.find('\0') != std::string_view::npos) return refusal;
  const std::vector<std::filesystem::path> base = components(folder);
  const std::vector<std::filesystem::path> parts = components(std::filesystem::path(asked));
  if (parts.size() < base.size() || base.empty()) return refusal;
  for (const auto& part : parts) {
    if (part == "..") return refusal;
  }
  for (size_t i = 0; i < base.size(); ++i) {
    if (lower_path_text(parts[i]) != lower_path_text(base[i])) return refusal;
  }
  std::vector<std::filesystem::path> named{folder};
  for (size_t i = base.size(); i < parts.size(); ++i) {
    std::vector<std::filesystem::path> below;
    for (const auto& place : named) {
      for (auto& entry : entries_read_as(place, parts[i])) {
        if (below.size() < kMaxAlike) below.push_back(std::move(entry));
      }
    }
    named = std::move(below);
  }

  std::error_code error;
  const std::filesystem::path real_folder = std::filesystem::canonical(folder, error);
  if (error) return refusal;
  std::vector<PlaceInBackup> places;
  for (auto& inside : named) {
    std::filesystem::path actual = std::filesystem::weakly_canonical(inside, error);
    if (error || !within_components(actual, real_folder)) return refusal;
    places.push_back({std::move(inside), std::move(actual)});
  }
  PathInBackup resolved{std::string(asked), std::move(places[0].inside), std::move(places[0].actual), {}};
  resolved.alike.assign(std::make_move_iterator(places.begin() + 1), std::make_move_iterator(places.end()));
  return resolved;
}

}  // namespace qv
