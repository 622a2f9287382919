/*
 * Lists the files of a backup tree with an explicit stack in place of recursion, so deep nesting
 * does not use up the call stack. A folder taken off the stack is read to its end: subfolders are
 * pushed for later, and other entries go to the visitor at once unless they are temporary copies.
 */
#include "engine/backup_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "common/text.h"
#include "engine/junk_rules.h"
#include "engine/scan.h"

namespace qv {

int64_t modified_secs(const struct stat& status) {
  return mtime_millis(status.st_mtim.tv_sec, status.st_mtim.tv_nsec) / 1000;
}

void walk_backup_tree(const std::filesystem::path& folder, const std::optional<std::string>& skip,
                      const TreeVisitor& visit) {
  std::vector<std::pair<std::string, std::string>> stack{{folder.native(), ""}};
  while (!stack.empty()) {
    auto [dir_path, rel] = std::move(stack.back());
    stack.pop_back();
    DIR* dir = opendir(dir_path.c_str());
    if (!dir) continue;
    const int dir_fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      const char* raw = entry->d_name;
      if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
      const std::string name = utf8_lossy(raw);
      if (rel.empty() && skip && ascii_iequals(name, *skip)) continue;
      struct stat status {};
      // A link gives its own status here, so a link to a folder is visited as an entry and not
      // entered, and links cannot make the walk loop.
      if (fstatat(dir_fd, raw, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      std::string child_rel = rel_join(rel, name);
      // Built from the raw bytes, since the text form may have invalid UTF-8 replaced and would
      // then no longer name the file.
      std::string full = dir_path.ends_with('/') ? dir_path + raw : dir_path + "/" + raw;
      if (S_ISDIR(status.st_mode)) {
        stack.emplace_back(std::move(full), std::move(child_rel));
      } else if (!is_temp_copy_name(name)) {
        visit(child_rel, full, status);
      }
    }
    closedir(dir);
  }
}

}  // namespace qv
