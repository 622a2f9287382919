#pragma once
// Whether the destination is there, re-mounting a remembered network share when it is not.
#include <sys/stat.h>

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

// True when root is on its remembered share as the system has it mounted where it was remembered
// (mounting it again when it is not), or is inside no remembered share. May block for a mount
// attempt (up to 20 seconds).
bool destination_online(const std::string& root);

// Whether a root, of this status, is the place the user chose for the destination: a folder; for a
// drive or a share, one apart from the computer's own disk (where a mount-point folder stays when
// its drive or share went away); inside a remembered share, on that share as the system has it
// mounted where it was remembered. Judged by what the root is, so a job can judge the root it
// holds open, whatever its path leads to by then. Mounts nothing.
bool is_chosen_place(const Dest& dest, const struct stat& root);

// The space of the destination when it is online, its space can be read, and its root is the
// place the user chose (is_chosen_place).
std::optional<VolumeSpace> dest_space(const Dest& dest);

}  // namespace qv
