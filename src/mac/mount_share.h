#pragma once
// Mounting an SMB share through the system's script runner ("mount volume" in AppleScript).
// The script, with the password in it, goes to the runner's standard input, never its arguments.
#include <chrono>
#include <optional>
#include <string>

namespace qv {

// Time limits of a mount: connecting with a typed login, connecting without one (the system
// may ask the user in a window of its own), and the automatic re-mount of a remembered share.
inline constexpr std::chrono::seconds kMountWithLoginTimeLimit{60};
inline constexpr std::chrono::seconds kMountWithoutLoginTimeLimit{120};
inline constexpr std::chrono::seconds kRemountTimeLimit{20};

struct MountOutcome {
  bool ok = false;
  std::string error;  // when not ok: the runner's trimmed error text, "timed out (-1712)", or why it did not start
};

// The AppleScript that mounts smb://{server}/{share}; the login is added only when both a user
// name and a password are given.
std::string mount_script(const std::string& server, const std::string& share, const std::optional<std::string>& user,
                         const std::optional<std::string>& password);

// Blocks for at most the time limit; a runner still going then is killed.
MountOutcome mount_share(const std::string& server, const std::string& share, const std::optional<std::string>& user,
                         const std::optional<std::string>& password, std::chrono::seconds time_limit);

}  // namespace qv
