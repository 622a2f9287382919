#pragma once
// Finding a network share that the computer has mounted already, from the output of "/sbin/mount"
// (lines like "//user@nas.local/My%20Files on /Volumes/My Files (smbfs, nodev, nosuid)").
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The mount path of the share (server, share) in the mount table text, or nothing.
// The server matches the host exactly, or as the same name with a domain suffix in either
// direction ("nas" and "nas.local"); numeric addresses match only exactly.
std::optional<std::string> match_share_mount(std::string_view mount_table, std::string_view server,
                                             std::string_view share);

// Runs "/sbin/mount" and looks for the share in what it prints; nothing when it cannot run.
std::optional<std::string> find_share_mount(std::string_view server, std::string_view share);

}  // namespace qv
