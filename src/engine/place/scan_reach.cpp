#include "engine/place/scan_reach.h"

#include <sys/stat.h>

#include "common/platform_roots.h"
#include "engine/place/backup_sources.h"
#include "engine/place/junk_rules.h"
#include "common/path_components.h"

namespace qv {

bool scan_reaches(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  if (inner.native().find('\0') != std::string::npos) return false;
  const auto outer_parts = split_components(outer);
  const auto inner_parts = split_components(inner);
  std::filesystem::path way = outer;
  for (size_t i = outer_parts.size(); i < inner_parts.size(); ++i) {
    way /= inner_parts[i];
    // The scan never follows a link below its source, nor enters a skipped folder. A folder that
    // is not there holds nothing to copy; the skip rules alone judge it.
    struct stat st {};
    if (::lstat(way.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return false;
    if (is_junk(way, inner_parts[i].native(), true)) return false;
  }
  return true;
}

bool scan_reaches_same_folder(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  if (outer.native().find('\0') != std::string::npos || inner.native().find('\0') != std::string::npos) return false;
  struct stat top {};
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(inner, error);
  if (error || ::stat(outer.c_str(), &top) != 0) return false;
  // A source's own folder is opened through a link; below it the scan follows none, and `real`
  // holds none.
  for (std::filesystem::path at = real;; at = at.parent_path()) {
    struct stat here {};
    if (::stat(at.c_str(), &here) == 0 && here.st_dev == top.st_dev && here.st_ino == top.st_ino)
      return scan_reaches(at, real);
    if (at == at.parent_path()) return false;
  }
}

bool home_backup_copies(const std::filesystem::path& folder) {
  const std::filesystem::path home = home_folder_or_shared();
  const std::string key = path_key(folder), home_key = path_key(home);
  const bool inside = key == home_key || key.starts_with(home_key + "/");
  return inside && scan_reaches(home, folder);
}

}  // namespace qv
