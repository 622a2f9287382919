#pragma once
// What the system's disk utility says about a local device: built in, removable, or a disk
// image to be left out. Asked once per device for the life of the process.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct DiskFacts {
  bool internal = false;
  bool removable = false;
  bool skip = false;  // a disk image or a virtual volume
};

// Facts of a device (a mount source such as "/dev/disk4s1"), from the cache or from
// "/usr/sbin/diskutil info -plist {device}". A failed run gives all false and is not cached.
DiskFacts disk_facts(const std::string& device);

// Facts read from the disk utility's property-list text.
DiskFacts disk_facts_from_plist(std::string_view plist);

// The text of <string> right after the first "<key>{key}</key>" (white space skipped), unchanged.
std::optional<std::string> plist_string_value(std::string_view plist, std::string_view key);
// True exactly when "<true/>" follows the first "<key>{key}</key>" (white space skipped).
bool plist_bool_value(std::string_view plist, std::string_view key);

}  // namespace qv
