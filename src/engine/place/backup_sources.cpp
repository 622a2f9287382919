/*
 * Turns the settings into the list of sources a backup copies. folders_to_back_up gathers
 * candidates from the mode, the picked names and the extra folders, then drops those that another
 * candidate's scan already covers. backup_sources gives each remaining folder a name that is
 * unique, letter case aside, inside the backup folder; the home folder has an empty name. Two
 * kinds of key serve the comparisons: folder_key ends in "/" for prefix tests, path_key has no
 * trailing slash and is for equality.
 */
#include "engine/place/backup_sources.h"

#include <array>
#include <set>
#include <string_view>
#include <system_error>

#include "common/ascii_case.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "engine/place/scan_reach.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 6> kDefaultFolders = {"Desktop", "Documents", "Pictures",
                                                             "Movies",  "Music",     "Downloads"};

// Follows links, so a link to a folder counts; an error counts as no folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Callers expect a path even without a home folder; the shared folder stands in then.
fs::path home() { return home_folder_or_shared(); }

// The last component, ignoring trailing "/" ("/a/b/" gives "b").
std::string last_component(const fs::path& folder) {
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  fs::path trimmed(text);
  // A bare "/" has no last component and gives an empty string, which backup_sources replaces with
  // the source label.
  return trimmed.has_filename() ? path_text(trimmed.filename()) : "";
}

bool is_plain_name(const std::string& name) {
  // A zero byte is refused because system calls would end the path there and reach another folder
  // than the one named.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Lower-cased, trailing "/" removed, one "/" appended: a key whose prefixes are the parents.
std::string folder_key(const fs::path& path) {
  std::string key = lower_text(path.native());
  while (!key.empty() && key.back() == '/') key.pop_back();
  // The closing "/" keeps "/home/ann/" from being a prefix of "/home/anna/".
  return key + "/";
}

// "{volume} drive" for a folder on a mounted volume, else "this Mac".
std::string source_label(const fs::path& folder) {
  std::string text = path_text(folder);
  std::string prefix = path_text(volumes_root());
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix += "/";
  if (text.starts_with(prefix)) {
    // With "/Volumes" as the volumes root, "/Volumes/Photos/2020" leaves "Photos/2020" and gives
    // "Photos drive".
    std::string rest = text.substr(prefix.size());
    std::string volume = rest.substr(0, rest.find('/'));
    if (!volume.empty()) return volume + " drive";
  }
  return "this Mac";
}

}  // namespace

std::vector<UserFolder> default_folders() {
  std::vector<UserFolder> folders;
  fs::path home = home_folder_or_shared();
  for (auto name : kDefaultFolders) {
    UserFolder folder{std::string(name), path_text(home / std::string(name)), ""};
    // The path stays the one in the home folder; a folder of the same name in iCloud Drive only
    // sets the label.
    if ((name == "Desktop" || name == "Documents") && is_folder(icloud_drive_folder() / std::string(name)))
      folder.cloud = "iCloud Drive";
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<fs::path> folders_to_back_up(const Settings& choice) {
  std::vector<fs::path> candidates;
  auto defaults = default_folders();
  if (choice.mode == "pick") {
    for (const auto& picked : choice.picked) {
      // A picked name is one folder directly inside the home folder, never a path elsewhere.
      if (!is_plain_name(picked)) continue;
      fs::path candidate = home() / picked;
      // Letter case aside, a picked "desktop" takes the listed path ending in "Desktop".
      for (const auto& folder : defaults)
        if (ascii_iequals(folder.name, picked)) candidate = folder.path;
      if (is_folder(candidate)) candidates.push_back(candidate);
    }
  } else {
    candidates.push_back(home());
    // Usually dropped again below as part of the home folder. One that is a link survives, since
    // the home scan does not follow it, and becomes a source of its own.
    for (const auto& folder : defaults) candidates.push_back(folder.path);
  }
  for (const auto& extra : choice.extra)
    if (is_folder(extra)) candidates.push_back(extra);

  std::vector<std::string> keys;
  for (const auto& candidate : candidates) keys.push_back(folder_key(candidate));
  std::vector<fs::path> kept;
  for (size_t i = 0; i < candidates.size(); ++i) {
    bool drop = false;
    // Compares all pairs, because a parent may come later in the list than its child.
    for (size_t j = 0; j < candidates.size() && !drop; ++j) {
      if (j == i) continue;
      // Inside another folder only counts where the scan of that folder really copies it.
      bool inside = keys[i].size() > keys[j].size() && keys[i].starts_with(keys[j]) &&
                    scan_reaches(candidates[j], candidates[i]);
      // Of equal keys the earliest stays: for "/a", "/A", "/a/b" only "/a" is kept, provided its
      // scan reaches "b".
      drop = inside || (j < i && keys[i] == keys[j]);
    }
    if (!drop) kept.push_back(candidates[i]);
  }
  return kept;
}

std::vector<BackupSource> backup_sources(const Settings& settings) {
  auto folders = folders_to_back_up(settings);
  fs::path home_path = home();
  std::string home_key = path_key(home_path);
  // Held in lower case, like each name added later, so two names differing only in capitals count
  // as a clash.
  std::set<std::string> taken = {"older copies", "phones"};
  std::vector<BackupSource> sources;

  for (const auto& folder : folders) {
    // The home folder goes first, wherever it stands in the list: its entries land at the top of
    // the backup folder, so their names must be taken before the other sources are named.
    if (path_key(folder) != home_key) continue;
    std::error_code ec;
    fs::directory_iterator it(home_path, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
      taken.insert(lower_text(path_text(it->path().filename())));
    sources.push_back(BackupSource{home_path, "", std::nullopt});
    break;
  }
  for (const auto& folder : folders) {
    if (path_key(folder) == home_key) continue;
    std::string label = source_label(folder);
    std::string name = last_component(folder);
    if (name.empty()) name = label;
    if (taken.count(lower_text(name))) {
      // For folders called "Photos" on a volume "Ext", a taken name gives "Photos (from Ext
      // drive)", and the next one "Photos (from Ext drive) (2)".
      std::string from = name + " (from " + label + ")";
      name = from;
      for (int counter = 2; taken.count(lower_text(name)); ++counter)
        name = from + " (" + std::to_string(counter) + ")";
    }
    taken.insert(lower_text(name));
    sources.push_back(BackupSource{folder, name, std::nullopt});
  }
  return sources;
}

std::string path_key(const fs::path& path) {
  std::string text = path_text(path);
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return lower_text(text);
}

}  // namespace qv
