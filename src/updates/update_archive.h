#pragma once
// The update archive: a tar file (POSIX ustar) of plain files at its top level, the program and
// the files that ship beside it. Nothing else is accepted, so unpacking can only write beside the program.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

struct ArchiveFile {
  std::string name;  // one plain name, no folders
  unsigned mode = 0644;
  std::string bytes;
};

// The files of the archive, or one sentence saying why it cannot be used.
std::variant<std::vector<ArchiveFile>, std::string> read_update_archive(std::string_view archive);

}  // namespace qv
