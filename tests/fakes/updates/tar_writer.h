#pragma once
// Builds a POSIX ustar archive in memory, as the update archives are made.
#include <string>
#include <vector>

namespace qv::test {

struct TarEntry {
  std::string name;
  std::string bytes;
  unsigned mode = 0755;
  char type = '0';  // '0' file, '5' folder, '2' symbolic link
};

std::string make_tar(const std::vector<TarEntry>& entries);

}  // namespace qv::test
