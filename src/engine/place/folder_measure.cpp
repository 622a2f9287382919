/*
 * Adds up the size and number of regular files below a folder, using the junk rules to leave out
 * what a backup skips. Folders still to be read wait on a stack, so depth costs no recursion, and
 * each is closed before the next is opened.
 */
#include "engine/place/folder_measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "common/text.h"
#include "engine/place/junk_rules.h"

namespace qv {

FolderMeasure folder_size(const std::filesystem::path& path) {
  FolderMeasure measure;
  std::vector<std::filesystem::path> stack{path};
  while (!stack.empty()) {
    // Moved out before the pop, which destroys the stack's element.
    const std::filesystem::path folder = std::move(stack.back());
    stack.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* entry = readdir(dir)) {
      const char* raw = entry->d_name;
      if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
      struct stat status {};
      // Without the no-follow flag a link would be measured as its target, and a link to a parent
      // folder could loop.
      if (fstatat(dirfd(dir), raw, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(status.st_mode)) continue;
      const bool is_folder = S_ISDIR(status.st_mode);
      const std::filesystem::path full = folder / raw;
      if (is_junk(full, utf8_lossy(raw), is_folder)) continue;
      if (is_folder) {
        stack.push_back(full);
      } else if (S_ISREG(status.st_mode)) {  // a backup copies no pipes, sockets or devices
        measure.bytes += static_cast<uint64_t>(status.st_size);
        measure.files += 1;
      }
    }
    closedir(dir);
  }
  return measure;
}

nlohmann::ordered_json folder_measure_json(const FolderMeasure& measure) {
  return {{"bytes", measure.bytes}, {"files", measure.files}};
}

}  // namespace qv
