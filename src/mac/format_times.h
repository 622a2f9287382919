#pragma once
// What a drive's format keeps of a file's times, told by the format's name as the system reports it
// (the mount table here, statfs's type name on a Mac).
#include <filesystem>
#include <string_view>

namespace qv {

// FAT keeps local wall times: a change of time zone or of summer time moves every time it shows.
bool format_keeps_local_time(std::string_view format);

// FAT and exFAT keep no change time of their own: the one they show is the modification time, which
// any program can set back. A FUSE block drive ("fuseblk") does not name its format, so it counts
// among them.
bool format_keeps_change_time(std::string_view format);

// The format of the drive that holds the path; empty when it cannot be told.
std::string drive_format(const std::filesystem::path& path);

}  // namespace qv
