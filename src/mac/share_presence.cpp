#include "mac/share_presence.h"

#include <sys/stat.h>

#include <system_error>

#include "common/path_components.h"
#include "mac/mount_facts.h"
#include "mac/share_mounts.h"

namespace qv {
namespace fs = std::filesystem;

std::optional<dev_t> mounted_share_device(std::string_view server, std::string_view share, const fs::path& mount_path) {
  if (mount_path.native().find('\0') != std::string::npos) return std::nullopt;
  std::error_code error;
  const fs::path real = fs::canonical(mount_path, error);
  if (error) return std::nullopt;
  // A folder left behind lies on the file system around it, mounted higher up.
  const auto facts = mount_facts(real);
  if (!facts || !same_components(facts->mount_point, real)) return std::nullopt;
  struct stat status {};
  if (::stat(real.c_str(), &status) != 0) return std::nullopt;
  // Another drive or share may be mounted at the same folder.
  const auto listed = find_share_mount(server, share);
  if (!listed || !same_components(*listed, mount_path)) return std::nullopt;
  return status.st_dev;
}

}  // namespace qv
