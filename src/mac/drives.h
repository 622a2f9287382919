#pragma once
// The drives of the computer: the system drive and every writable volume under the volumes root.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

struct Drive {
  std::string root;    // "/" for the system drive, else the volume's path
  std::string letter;  // always empty on this system
  std::string label;
  std::string kind;    // "fixed", "removable" or "network"
  uint64_t total = 0;
  uint64_t free = 0;
  bool is_system = false;
};

// Sorted: the system drive first, then by lower-cased label. Empty when the volumes root
// cannot be listed.
std::vector<Drive> list_drives();

nlohmann::ordered_json drive_json(const Drive& drive);

}  // namespace qv
