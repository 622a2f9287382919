/*
 * Decides by name, and for folders also by path, what a backup leaves out. is_junk is the centre:
 * it checks the temporary-copy suffix for both kinds of entry, then takes either the folder rules
 * or the file rules. Home skips are matched against full paths, so a folder called "Library"
 * elsewhere is not skipped by that list. The tests for the backup's own files are separate and
 * depend on whether the entry lies at the backup folder's top.
 */
#include "engine/place/junk_rules.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform_roots.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "engine/place/backup_sources.h"
#include "engine/copy/copying.h"
#include "engine/copy/drive_clock_record.h"
#include "common/fold_case.h"
#include "common/path_components.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 15> kHomeSkips = {
    "Library", ".Trash", ".cache", ".npm", ".cargo", ".rustup", ".gradle", ".m2",
    ".docker", ".cocoapods", ".android", ".nvm", ".pyenv", ".vscode", ".local/share/Trash"};

constexpr std::array<std::string_view, 7> kJunkFolders = {
    ".trash", ".trashes", ".spotlight-v100", ".fseventsd", ".temporaryitems", ".documentrevisions-v100",
    ".mobilebackups"};

// Written in lower case with backslashes; is_junk brings the path into the same form before
// comparing.
constexpr std::array<std::string_view, 4> kJunkFolderTails = {
    "\\appdata\\local", "\\appdata\\locallow", "\\appdata\\roaming\\microsoft\\windows\\recent",
    "\\quorvale backup\\vault"};

constexpr std::array<std::string_view, 4> kJunkFiles = {".localized", ".ds_store", "thumbs.db", "icon\r"};

bool ends_with(std::string_view text, std::string_view tail) {
  // The length test must come first: the subtraction would wrap for a text shorter than the tail.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

template <size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& list) {
  for (auto item : list)
    if (text == item) return true;
  return false;
}

// Built once for the life of the process, so a later change of HOME does not move it.
const std::vector<fs::path>& home_skip_list() {
  static std::once_flag once;
  static std::vector<fs::path> list;
  std::call_once(once, [] {
    auto home = home_folder();
    // Without a home folder the entries stay relative paths.
    for (auto rel : kHomeSkips) list.push_back(home ? *home / std::string(rel) : fs::path(std::string(rel)));
  });
  return list;
}

bool in_home_skip_list(const fs::path& path, std::string_view name) {
  // Only a folder whose own name matches a skip entry's last name needs the full comparison.
  bool candidate = false;
  for (auto rel : kHomeSkips) {
    auto slash = rel.rfind('/');
    // For ".local/share/Trash" the name to match is "Trash". This test respects capitals, unlike
    // the lists compared with the lower-cased name.
    if (name == (slash == std::string_view::npos ? rel : rel.substr(slash + 1))) candidate = true;
  }
  // Spares most folders the component-by-component comparison with the whole list.
  if (!candidate) return false;
  for (const auto& skip : home_skip_list())
    if (same_components(path, skip)) return true;
  return false;
}

}  // namespace

bool is_temp_copy_name(std::string_view name) {
  return ends_with(name, kTempCopySuffix);
}

bool is_backup_folder_top_name(std::string_view name) {
  return is_backup_folder_mark_name(name) || is_backup_folder_lock_name(name) || is_drive_clock_record_name(name);
}

bool is_backup_own_file(std::string_view name, bool at_top) {
  // A mark or lock name below the top is a user's file, so it counts only with at_top.
  return is_temp_copy_name(name) || (at_top && is_backup_folder_top_name(name));
}

// The empty path is fine because only the folder rules read it.
bool is_junk_file(std::string_view name) { return is_junk({}, name, false); }

bool is_junk(const fs::path& path, std::string_view name, bool is_folder) {
  std::string lower = lower_text(name);
  if (is_temp_copy_name(lower)) return true;
  if (is_folder) {
    if (one_of(lower, kJunkFolders)) return true;
    if (lower == "$recycle.bin" || lower == "system volume information") return true;
    if (in_home_skip_list(path, name)) return true;
    std::string text = lower_path_text(path);
    for (char& c : text)
      if (c == '/') c = '\\';
    for (auto tail : kJunkFolderTails)
      if (ends_with(text, tail)) return true;
    return false;
  }
  if (one_of(lower, kJunkFiles)) return true;
  if (lower.starts_with("._") || lower.starts_with("~$")) return true;
  if (ends_with(lower, ".tmp")) return true;
  return lower.starts_with("ntuser.dat");
}

bool has_wanted_extension(const BackupSource& source, std::string_view file_name) {
  if (!source.ext) return true;
  // With ext "jpg", "IMG.JPG" matches and "notjpg" does not, as the dot is part of the tail. The
  // extension itself is not lower-cased here, so it must already be.
  return ends_with(lower_text(file_name), "." + *source.ext);
}

}  // namespace qv
