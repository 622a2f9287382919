/*
 * Adds up a folder tree with an explicit stack instead of recursion: each folder popped is listed
 * by for_each_entry, whose callback pushes subfolders and counts files.
 */
#include "report/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "engine/place/backup_sources.h"
#include "engine/place/junk_rules.h"
#include "mac/online_only.h"
#include "report/folder_entries.h"

namespace qv {
namespace fs = std::filesystem;

FolderTotals walk_folder_timed(const fs::path& folder, const std::optional<std::string>& ext,
                               std::chrono::steady_clock::time_point deadline, const ReportClock& clock) {
  FolderTotals totals;
  struct stat start {};
  // This stat follows links, so the start folder may itself be a link; links found below it are
  // skipped.
  if (::stat(folder.c_str(), &start) != 0) {
    totals.missing = true;
    return totals;
  }
  const BackupSource filter{folder, "", ext};
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    fs::path current = std::move(stack.back());
    stack.pop_back();
    if (clock.monotonic() > deadline) break;
    for_each_entry(current, [&](std::string_view name, const struct stat& st) {
      if (S_ISLNK(st.st_mode)) return;
      bool is_folder = S_ISDIR(st.st_mode);
      fs::path path = current / name;
      // Testing for junk before the push leaves out a junk folder's whole subtree.
      if (is_junk(path, name, is_folder)) return;
      if (is_folder) {
        stack.push_back(std::move(path));
        return;
      }
      if (!has_wanted_extension(filter, name)) return;
      uint64_t size = static_cast<uint64_t>(st.st_size);
      totals.files += 1;
      totals.bytes += size;
      // The maximum starts from 0, so callers read 0 as "no date known".
      totals.newest = std::max<int64_t>(totals.newest, st.st_mtim.tv_sec);
      // An online-only file is counted in both pairs of totals: the online figures are a part of
      // files and bytes, not an addition.
      if (is_kept_online_only(path)) {
        totals.online_files += 1;
        totals.online_bytes += size;
      }
    });
  }
  return totals;
}

}  // namespace qv
