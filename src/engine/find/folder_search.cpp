/*
 * Walks each root with a queue, level by level, and collects the folders whose names contain all
 * words of a query. search_folders splits the query and hands the words to a FolderSearch, whose
 * list() reads one folder at a time, adds matches to a shared result and returns the subfolders to
 * queue next. The roots share that result and one start time, so the count and time limits cover
 * the whole search and not each root. folder_search_places supplies the roots and exclusions, and
 * folder_search_json shapes the answer.
 */
#include "engine/find/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "app/settings.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "engine/find/search_words.h"
#include "engine/place/user_folders.h"
#include "mac/drives.h"

namespace qv {
namespace {

// System, program and tool folders that are neither reported nor entered.
constexpr std::array<std::string_view, 25> kSearchSkipNames = {
    "system",          "library",      "applications",         "volumes",    "private",
    "usr",             "bin",          "sbin",                 "opt",        "cores",
    "dev",             "windows",      "program files",        "program files (x86)", "programdata",
    "$recycle.bin",    "system volume information", "recovery", "perflogs",  "msocache",
    "appdata",         "node_modules", "$windows.~bt",         "$windows.~ws", "windows.old"};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as 1.
size_t code_points(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

struct Subfolder {
  std::string lower_name;
  std::filesystem::path path;
};

// Serves one search: run() moves the result out. The places and the clock are held by reference,
// so both must outlive the object.
class FolderSearch {
 public:
  FolderSearch(std::vector<std::string> words, const FolderSearchPlaces& places, const SearchClock& clock)
      : words_(std::move(words)), places_(places), clock_(clock), start_(clock()),
        home_key_(lower_path_text(places.home)) {}

  FolderSearchResult run() {
    for (const auto& root : places_.roots) {
      if (!search_root(root)) return {std::move(found_), false};
    }
    return {std::move(found_), true};
  }

 private:
  // False when the search must stop here.
  bool search_root(const std::filesystem::path& root) {
    std::deque<std::filesystem::path> queue{root};
    while (!queue.empty()) {
      // The time is checked between folders, so a folder already being read is read to its end
      // first.
      if (found_.size() >= kMaxFoundFolders || clock_() - start_ > kFolderSearchTime) return false;
      const std::filesystem::path folder = std::move(queue.front());
      queue.pop_front();
      std::vector<Subfolder> below;
      if (!list(folder, below)) return false;
      // readdir promises no order; sorting makes the walk go down by lower-case name. Matches
      // inside one folder still keep the order readdir gave.
      std::stable_sort(below.begin(), below.end(),
                       [](const Subfolder& a, const Subfolder& b) { return a.lower_name < b.lower_name; });
      for (Subfolder& sub : below) queue.push_back(std::move(sub.path));
    }
    return true;
  }

  // Reports the matching folders of one folder and gathers the ones to descend into.
  bool list(const std::filesystem::path& folder, std::vector<Subfolder>& below) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, so the search goes on; false is kept for the
    // count limit.
    if (!dir) return true;
    bool go_on = true;
    const bool in_users = folder == places_.users_folder;
    while (const dirent* entry = readdir(dir)) {
      const char* raw = entry->d_name;
      if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
      struct stat status {};
      // Without following links, a link to a folder is not a directory here, so a link cycle
      // cannot trap the walk.
      if (fstatat(dirfd(dir), raw, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) continue;
      const std::string name = utf8_lossy(raw);
      std::string lower_name = lower_text(name);
      if (lower_name.starts_with('.') ||
          std::find(kSearchSkipNames.begin(), kSearchSkipNames.end(), lower_name) != kSearchSkipNames.end()) {
        continue;
      }
      std::filesystem::path path = folder / raw;
      const std::string lower_path = lower_path_text(path);
      // Home is a root of its own, so meeting it again below a drive must not search it twice. The
      // root itself is never tested, only what lies inside a listed folder.
      if (lower_path == home_key_) continue;
      // Directly under the users folder only "shared" goes on; the other accounts' folders are
      // neither reported nor entered.
      if (in_users && lower_name != "shared") continue;
      if (lower_name == "quorvale backup" && places_.dest_key && lower_path.starts_with(*places_.dest_key)) continue;
      // The words may stand anywhere and in any order: "pho" and "20" both occur in "2020 photos".
      if (std::all_of(words_.begin(), words_.end(),
                      [&](const std::string& word) { return lower_name.find(word) != std::string::npos; })) {
        found_.push_back(UserFolder{name, path_text(path), ""});
        if (found_.size() >= kMaxFoundFolders) {
          go_on = false;
          break;
        }
      }
      // A matching folder is entered too, so matches nested inside it are found as well.
      below.push_back({std::move(lower_name), std::move(path)});
    }
    closedir(dir);
    return go_on;
  }

  std::vector<std::string> words_;
  const FolderSearchPlaces& places_;
  const SearchClock& clock_;
  std::chrono::steady_clock::time_point start_;
  std::string home_key_;
  std::vector<UserFolder> found_;
};

}  // namespace

FolderSearchResult search_folders(std::string_view query, const FolderSearchPlaces& places, const SearchClock& clock) {
  std::vector<std::string> words = search_words(query);
  // Counting code points after trimming means one accented letter is still too short. Such a query
  // gets an empty, finished answer without touching the disk.
  if (words.empty() || code_points(trim_unicode(query)) < 2) return {};
  return FolderSearch(std::move(words), places, clock).run();
}

FolderSearchPlaces folder_search_places() {
  FolderSearchPlaces places;
  places.home = home_folder_or_shared();
  places.roots.push_back(places.home);
  for (const Drive& drive : list_drives()) {
    if (drive.kind == "fixed") places.roots.emplace_back(drive.root);
  }
  const Settings settings = load_settings();
  if (settings.dest) places.dest_key = path_key(settings.dest->root);
  return places;
}

nlohmann::ordered_json folder_search_json(const FolderSearchResult& result) {
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (const UserFolder& folder : result.folders) folders.push_back(user_folder_json(folder));
  return {{"folders", std::move(folders)}, {"finished", result.finished}};
}

}  // namespace qv
