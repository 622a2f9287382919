#include "mac/system_volume.h"

#include <sys/stat.h>

#include <string>

#include "common/platform_roots.h"

namespace qv {

bool on_system_volume(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return false;
  for (const auto& folder : system_volume_folders()) {
    struct stat system {};
    if (::stat(folder.c_str(), &system) == 0 && system.st_dev == st.st_dev) return true;
  }
  return false;
}

}  // namespace qv
