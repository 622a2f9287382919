#pragma once
// The times of the folders a scan listed. Adding, removing or renaming an entry in a folder changes
// its modification time, so reading the times again tells, without listing anything, whether what
// the scan counted may be out of date. A folder whose time was close to the scan's own may change
// again within the same tick of the file system's clock and keep its time: its names are listed
// again instead. A file changed in place leaves its folder as it was: that shows at the next scan.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qv {

// The names a folder lists, in any order, as one sum.
class FolderNames {
 public:
  void add(std::string_view name);
  bool operator==(const FolderNames& other) const = default;

 private:
  uint64_t count_ = 0;
  uint64_t sum_ = 0;
};

class FolderStamps {
 public:
  // The folder as the scan found it: the status of its open listing, read before its entries, and
  // the names it listed (every one, "." and ".." aside).
  void add(const std::filesystem::path& folder, const struct stat& status, const FolderNames& names);
  // A folder the scan looked for and did not find: its coming is a change too.
  void add_missing(const std::filesystem::path& folder);
  void take(FolderStamps&& other);

  // Every folder is still the one it was, with the time it had (and, where that time was close to
  // the scan's, the names it had), and a missing one still missing.
  bool unchanged() const;

 private:
  struct Stamp {
    std::filesystem::path folder;
    bool missing = false;
    bool recent = false;  // changed close to the scan: its names are compared too
    ino_t inode = 0;
    timespec modified{};
    FolderNames names;
  };
  static bool same(const Stamp& stamp);

  std::vector<Stamp> stamps_;
};

}  // namespace qv
