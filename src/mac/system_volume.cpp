/*
 * Compares the device number of a path with those of the system volume folders; equal numbers mean
 * the same volume.
 */
#include "mac/system_volume.h"

#include <sys/stat.h>

#include <string>

#include "common/platform_roots.h"

namespace qv {

bool on_system_volume(std::string_view path) {
  // A NUL would cut the path short in c_str(), and another path would be examined.
  if (path.find('\0') != std::string_view::npos) return false;
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return false;
  return is_system_volume_device(st.st_dev);
}

bool is_system_volume_device(dev_t device) {
  for (const auto& folder : system_volume_folders()) {
    struct stat system {};
    // A folder that cannot be examined is passed over, and the others still decide.
    if (::stat(folder.c_str(), &system) == 0 && system.st_dev == device) return true;
  }
  return false;
}

}  // namespace qv
