/*
 * Sets and reads file times in milliseconds and lists trees as "/"-joined rels. The sorted listing
 * of `files_below` is the base for reading contents, listing copies and dating files back. The two
 * ordered walks read folders on their own, because the order in which entries are met is their
 * result.
 */
#include "fakes/engine/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace fs = std::filesystem;

// Leaves the access time alone and sets a link's own time, not its target's. 1500 ms becomes 1 s
// and 500000000 ns.
void set_mtime_ms(const fs::path& path, int64_t unix_ms) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = unix_ms / 1000;
  times[1].tv_nsec = (unix_ms % 1000) * 1000000;
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot set the time of " + path.string());
}

int64_t mtime_ms(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// An error ends the walk instead of throwing, so a missing folder gives an empty list. A link to a
// folder counts as a file and is not entered.
std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_directory(ec) || it->is_symlink(ec)) files.push_back(it->path().lexically_relative(folder).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, std::string> contents_below(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& rel : files_below(folder)) contents[rel] = read_test_file(folder / rel);
  return contents;
}

std::vector<std::string> copies_below(const fs::path& backup_folder) {
  std::vector<std::string> files = files_below(backup_folder);
  std::erase(files, ".quorvale-backup-folder");
  std::erase(files, ".quorvale-backup-lock");  // while a job holds the folder
  std::erase(files, ".quorvale-drive-clock");  // on a drive that keeps no times
  return files;
}

// The time is read once, so the files moved back all get the same one. With 10 seconds, a file
// saved 3 s ago is set to 10 s ago and one saved a minute ago keeps its time.
void date_back_below(const fs::path& folder, int64_t seconds) {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (const std::string& rel : files_below(folder))
    if (mtime_ms(folder / rel) > now - seconds * 1000) set_mtime_ms(folder / rel, now - seconds * 1000);
}

// Builds level by level from the top: {2, 1} gives "", "d0", "d1", "d0/d0", "d1/d0".
std::vector<std::string> tree_folders(const std::vector<int>& fanouts) {
  std::vector<std::string> folders{""}, level{""};
  for (int fanout : fanouts) {
    std::vector<std::string> next;
    for (const std::string& parent : level)
      for (int i = 0; i < fanout; ++i) next.push_back((parent.empty() ? "" : parent + "/") + "d" + std::to_string(i));
    folders.insert(folders.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return folders;
}

// Folders wait on the stack while files are listed at once; taking from the back is what makes the
// folder listed last come first.
std::vector<std::string> files_in_walk_order(const fs::path& folder) {
  std::vector<std::string> files, stack{""};
  while (!stack.empty()) {
    const std::string rel = std::move(stack.back());
    stack.pop_back();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / rel)) {
      const std::string child = (rel.empty() ? "" : rel + "/") + entry.path().filename().string();
      (entry.symlink_status().type() == fs::file_type::directory ? stack : files).push_back(child);
    }
  }
  return files;
}

// Differs from the plain sort of `files_below`: with "a/x" and "b", this gives "b" before "a/x",
// since a folder's own files come before its subfolders.
std::vector<std::string> files_in_name_order(const fs::path& folder) {
  std::vector<std::string> files, folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    (entry.symlink_status().type() == fs::file_type::directory ? folders : files).push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders)
    for (const std::string& below : files_in_name_order(folder / name)) files.push_back(name + "/" + below);
  return files;
}

}  // namespace qv::test
