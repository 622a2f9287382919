#pragma once
// Whether a network share is mounted where the program remembers it. A share that goes away leaves
// its mount-point folder behind on the computer's own disk (Linux always does, a Mac after an
// unclean disconnect): the folder is still there, but it is no share. So the system is asked
// twice: its mount table must list the share at that folder, and the folder must be the top of a
// file system mounted there.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv {

// The device of the file system mounted at mount_path when it is the share (server, share);
// nothing when the share is not listed there, only its folder is left, or the mounts cannot be read.
std::optional<dev_t> mounted_share_device(std::string_view server, std::string_view share,
                                          const std::filesystem::path& mount_path);

}  // namespace qv
