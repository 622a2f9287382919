/*
 * Answers each question about a path from the mount table, choosing the deepest mount point that
 * contains it. The source installed by the constructor is cleared by the destructor, so these
 * objects should not overlap.
 */
#include "fakes/shares/mounts_from_table.h"

#include <fstream>
#include <string>

#include "common/path_components.h"
#include "mac/mount_facts.h"

namespace qv::test {
namespace fs = std::filesystem;

MountsFromTable::MountsFromTable(fs::path table) {
  // The path is captured by value because the function outlives the constructor, and the file is
  // reopened per query to see later mounts.
  set_mount_facts_source([table](const fs::path& path) -> std::optional<MountFacts> {
    std::error_code error;
    if (!fs::exists(path, error)) return std::nullopt;
    std::optional<MountFacts> deepest;
    std::ifstream lines(table);
    for (std::string line; std::getline(lines, line);) {
      // Searching for the last " (" keeps a folder such as "Backups (1)" whole.
      const size_t on = line.find(" on "), options = line.rfind(" (");
      if (on == std::string::npos || options == std::string::npos || options < on) continue;
      const std::string point = line.substr(on + 4, options - on - 4);
      if (!within_components(path, point)) continue;
      // Between "/" and a share's folder the share wins; at equal depth the later line does.
      if (deepest && split_components(point).size() < split_components(deepest->mount_point).size()) continue;
      const bool share = line.starts_with("//");
      deepest = MountFacts{point, line.substr(0, on), share ? "smbfs" : "apfs", false, !share};
    }
    return deepest;
  });
}

MountsFromTable::~MountsFromTable() { set_mount_facts_source({}); }

}  // namespace qv::test
