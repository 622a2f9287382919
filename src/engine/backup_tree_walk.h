#pragma once
// Walking the backup folder tree: every entry below a folder that is not a folder, depth first,
// without following symbolic links and without the backup's temporary copies.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qv {

// Whole Unix seconds of a status's modification time (0 before 1970).
int64_t modified_secs(const struct stat& status);

// `full` is the entry's path as the system's bytes.
using TreeVisitor = std::function<void(const std::string& rel, const std::string& full, const struct stat& status)>;

// Calls the visitor for every non-folder entry below `folder`, with its rel ("a/b.txt", names as
// text) and its status read without following links. At the top level an entry named `skip`
// (ignoring ASCII case) is left out. Unreadable folders and entries are skipped without a word.
void walk_backup_tree(const std::filesystem::path& folder, const std::optional<std::string>& skip,
                      const TreeVisitor& visit);

}  // namespace qv
