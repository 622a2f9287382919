#pragma once
// Walking the backup folder tree: every entry below a folder that is not a folder, depth first,
// without following symbolic links, without the backup's temporary copies, and without the mark and
// lock at the walked folder's top.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Whole Unix seconds of a status's modification time (0 before 1970).
int64_t modified_secs(const struct stat& status);

// What the walk reports, always on the calling thread. Folders are named by ids the visitor gives,
// so it can keep each folder once (a parent link and a name) instead of a path per file.
class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // A folder met inside the folder `parent`; gives the id its own entries are reported with.
  virtual uint32_t folder(uint32_t parent, std::string_view name) = 0;
  // An entry that is not a folder, inside the folder `parent`: its size and modified_secs.
  virtual void file(uint32_t parent, std::string_view name, uint64_t size, int64_t modified) = 0;
};

// Reports every entry below `folder` (whose own id is `folder_id`), names as the system's bytes,
// in the order of a depth-first walk with a stack (each folder's entries in listing order, then
// its folders last listed first). At the top level an entry named `skip` (ignoring ASCII case) is
// left out. Unreadable folders and entries are skipped without a word. Large trees are read by a
// few threads at once; the order of the reports stays the same.
void walk_backup_tree(const std::filesystem::path& folder, uint32_t folder_id, const std::optional<std::string>& skip,
                      TreeVisitor& visitor);

}  // namespace qv
