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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

class DriveLanding {
 public:
  // An entry a folder listing gave, by its path; entries are numbered from 0 in the order added.
  void add(std::filesystem::path entry);

  // The entries that `path` lands on; none when the drive finds nothing there. One as a rule;
  // more only when the drive shows several alike and their names give no hint which one it is,
  // so that a caller keeps them all. The entries are read and indexed at the first call, so each
  // call costs the same however many entries there are.
  std::vector<size_t> landing(const std::filesystem::path& path);

 private:
  // Everything the drive keeps of an entry but its number, as a key.
  struct Looks {
    dev_t device;
    mode_t mode;
    off_t size;
    nlink_t links;
    struct timespec modified, changed;
    bool operator==(const Looks& other) const;
  };
  struct LooksHash {
    size_t operator()(const Looks& looks) const;
  };

  static Looks looks_of(const struct stat& st);

  using Index = std::unordered_map<std::string, std::vector<size_t>>;
  void read_entries();
  // Those of `candidates` that are in `among` (sorted).
  static std::vector<size_t> only_among(const std::vector<size_t>* candidates, const std::vector<size_t>& among);

  std::vector<std::filesystem::path> entries_;
  bool read_ = false;
  Index by_number_;  // by device and inode
  std::unordered_map<Looks, std::vector<size_t>, LooksHash> alike_;
  Index by_lower_name_;
  std::optional<Index> by_same_key_;  // made when a name first needs it
};

// The names `folder` lists for `name` as the drive looks it up: the name itself where the folder
// lists it exactly, else the listed entries the drive lands it on (one as a rule); none where the
// drive finds nothing under it.
std::vector<std::string> names_listed_for(const std::filesystem::path& folder, std::string_view name);

}  // namespace qv
