/*
 * Fills a KnownShareAccess with callbacks over the network share functions and hands it to
 * set_known_share_access. Installing looks up and mounts nothing: that work happens when a
 * callback is called.
 */
#include "engine/place/share_remount.h"

#include "engine/backup_folder/destination_online.h"
#include "mac/network_shares.h"

namespace qv {

void install_share_remount() {
  KnownShareAccess access;
  access.load_known_shares = [] {
    std::map<std::string, std::pair<std::string, std::string>> shares;
    // Each known share becomes a {server, share} pair keyed by its mount path.
    for (const auto& [mount_path, share] : load_known_shares().shares) shares[mount_path] = {share.server, share.share};
    return shares;
  };
  access.seconds_since_failed_mount = [](const std::string& mount_path) {
    return seconds_since_failed_mount(mount_path);
  };
  access.note_mount_attempt = [](const std::string& mount_path, bool failed) { note_mount_attempt(mount_path, failed); };
  // No login of ours: the system takes the one kept in the Keychain.
  access.mount_share = [](const std::string& server, const std::string& share,
                          int time_limit_secs) -> std::optional<std::string> {
    MountOutcome mount = mount_share(server, share, std::nullopt, std::nullopt, std::chrono::seconds(time_limit_secs));
    // The callback returns the error text, so an empty optional means the mount succeeded.
    if (mount.ok) return std::nullopt;
    return mount.error;
  };
  set_known_share_access(std::move(access));
}

}  // namespace qv
