#pragma once
// File-system statistics of a mounted volume: where it is mounted, from what, and how.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct MountFacts {
  std::string mount_point;  // the mount point's name
  std::string source;       // the mount source's name (a device path for local volumes)
  std::string fs_type;
  bool read_only = false;
  bool local = true;        // false for network file systems
};

// The statistics of the file system that holds the path (links followed); nothing when they
// cannot be read.
std::optional<MountFacts> mount_facts(const std::filesystem::path& path);

// Replaces the statistics (tests describe mounts); an empty function restores the system's.
void set_mount_facts_source(std::function<std::optional<MountFacts>(const std::filesystem::path&)> source);

// Decodes the octal escapes ("\040") of a /proc/self/mountinfo field.
std::string unescape_mount_field(std::string_view field);

}  // namespace qv
