#pragma once
// Whether the destination is there, re-mounting a remembered network share when it is not.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/settings.h"
#include "mac/volume_space.h"

namespace qv {

// What the re-mount needs from the record of remembered network shares. Installed at start-up
// by the network-shares side; without it, a missing root is left to the callers' own checks.
struct KnownShareAccess {
  // mount path -> (server, share)
  std::function<std::map<std::string, std::pair<std::string, std::string>>()> load_known_shares;
  // Seconds since the last failed automatic mount of that mount path, or nothing.
  std::function<std::optional<int64_t>(const std::string& mount_path)> seconds_since_failed_mount;
  std::function<void(const std::string& mount_path, bool failed)> note_mount_attempt;
  // Mounts server/share with the login kept by the system; nothing on success, else the error.
  std::function<std::optional<std::string>(const std::string& server, const std::string& share, int time_limit_secs)>
      mount_share;
};
void set_known_share_access(KnownShareAccess access);

// True when root exists, or is not inside a remembered share, or that share could be mounted
// again and root now exists. May block for a mount attempt (up to 20 seconds).
bool destination_online(const std::string& root);

// The space of the destination when it is online, its space can be read and it exists; for a
// drive, only when its root lies on a volume of its own (an empty mount-point folder left
// behind on the computer's own disk is no drive).
std::optional<VolumeSpace> dest_space(const Dest& dest);

}  // namespace qv
