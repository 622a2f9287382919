#pragma once
// Which listed entries a path on a drive lands on when its folder lists no entry of exactly its
// name. Drives differ in the names they take for one: exFAT folds case but keeps apart what
// Unicode normalization would join, APFS folds case and ignores normalization, a case-sensitive
// drive joins nothing. So no table of ours can tell: the drive looks the path up, and what it
// lands on is compared with the entries the folder listings gave.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace qv {

class DriveLanding {
 public:
  // An entry a folder listing gave, by its path; entries are numbered from 0 in the order added.
  void add(std::filesystem::path entry);

  // The entries that `path` lands on; none when the drive finds nothing there. One as a rule;
  // more only when the drive shows several alike and their names give no hint which one it is,
  // so that a caller keeps them all.
  std::vector<size_t> landing(const std::filesystem::path& path);

 private:
  const struct stat* status(size_t entry);

  std::vector<std::filesystem::path> entries_;
  std::vector<std::optional<struct stat>> status_;  // read when first compared
  std::vector<bool> read_;
};

}  // namespace qv
