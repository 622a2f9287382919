#pragma once
// For tests whose shares are plain folders: while the object lives, the file-system statistics
// follow the mount table that the fake "/sbin/mount" prints, so a folder that a line of the table
// names ("//guest@nas/Backups on /.../Volumes/Backups (smbfs, ...)") is the top of a mounted share,
// and a folder whose line is gone is a folder left behind. A path outside every line has no
// statistics.
#include <filesystem>

namespace qv::test {

class MountsFromTable {
 public:
  explicit MountsFromTable(std::filesystem::path table);
  ~MountsFromTable();
  MountsFromTable(const MountsFromTable&) = delete;
  MountsFromTable& operator=(const MountsFromTable&) = delete;
};

}  // namespace qv::test
