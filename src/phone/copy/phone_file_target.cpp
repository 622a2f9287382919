/*
 * Turns the paths a phone lists into places below its backup folder, makes the folders there and
 * moves older copies out of the way. The path functions work on text alone and settle bad pieces
 * and clashing names, while PhoneFolder checks the real disk, where a link could lead elsewhere.
 * Most failures come back as text, so that one bad file can be reported by itself.
 */
#include "phone/copy/phone_file_target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "common/fold_case.h"
#include "common/json_record.h"
#include "engine/copy/copying.h"
#include "engine/copy/name_fit.h"
#include "common/path_components.h"

namespace qv {
namespace fs = std::filesystem;
std::variant<fs::path, std::string> phone_file_relative_path(std::string_view catalogue_path) {
  const std::string unsafe = "the phone gave this file a path that is not safe to use";
  // System calls end a path at the first NUL, so the path they used would differ from the one
  // checked here.
  if (catalogue_path.find('\0') != std::string_view::npos) return unsafe;
  fs::path relative;
  std::string_view rest = catalogue_path;
  for (;;) {
    const size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    // The empty piece also catches an empty path, a leading "/" as in "/a", a doubled "a//b" and a
    // trailing "a/".
    if (piece.empty() || piece == "." || piece == "..") return unsafe;
    // A name longer than a drive holds is cut to fit, as made names are; the file keeps its extension.
    if (slash == std::string_view::npos) return relative / fit_tagged_name(piece, "");
    relative /= fit_name(piece, "");
    rest.remove_prefix(slash + 1);
  }
}

// The result has one entry for each file, in the same order; an unusable path keeps its error text
// in its slot. All listed places are taken before any number is given, so a number never claims
// another file's own name. With "IMG.jpg", "img.jpg" and "img (2).jpg", the second becomes "img
// (3).jpg" and the third stays as it is.
std::vector<std::variant<fs::path, std::string>> phone_file_relative_paths(const std::vector<PhoneFile>& files) {
  std::vector<std::variant<fs::path, std::string>> relative;
  relative.reserve(files.size());
  // Places are compared by the key a drive that ignores case gives them: names it takes for one are twins.
  std::unordered_set<std::string> taken;
  for (const PhoneFile& file : files) {
    relative.push_back(phone_file_relative_path(file.path));
    if (const fs::path* path = std::get_if<fs::path>(&relative.back())) taken.insert(same_path_key(*path));
  }
  std::unordered_map<std::string, unsigned> seen;
  for (auto& place : relative) {
    fs::path* path = std::get_if<fs::path>(&place);
    if (!path) continue;
    const unsigned times = ++seen[same_path_key(*path)];
    if (times == 1) continue;
    const std::string name = path->filename().string();
    for (unsigned n = times;; ++n) {
      fs::path numbered = path->parent_path() / fit_tagged_name(name, " (" + std::to_string(n) + ")");
      // The insert both tests the name and reserves it, so later twins pass over it too.
      if (!taken.insert(same_path_key(numbered)).second) continue;
      *path = std::move(numbered);
      break;
    }
  }
  return relative;
}

std::string before_copy_name(std::string_view name, std::string_view date, unsigned n) {
  std::string tag = " (before ";
  tag += date;
  if (n >= 2) tag += ", " + std::to_string(n);
  tag += ")";
  return fit_tagged_name(name, tag);
}

// canonical() needs an existing path, so a missing one gives false. Before make_folders has set
// real_, the folder is resolved on each call.
bool PhoneFolder::holds(const fs::path& path) const {
  std::error_code error;
  const fs::path real_folder = real_.empty() ? fs::canonical(folder_, error) : real_;
  if (error) return false;
  const fs::path real = fs::canonical(path, error);
  return !error && within_components(real, real_folder);
}

std::optional<std::string> PhoneFolder::make_folders(const fs::path& relative_folder) {
  const fs::path wanted = folder_ / relative_folder;
  if (!last_made_.empty() && wanted == last_made_) return std::nullopt;
  std::error_code error;
  if (real_.empty()) {
    fs::create_directories(folder_, error);
    if (error) return os_error_text(error.value());
    real_ = fs::canonical(folder_, error);
    if (error) return os_error_text(error.value());
  }
  // Goes down one piece at a time, because making the whole path in one call would follow a link
  // midway and could create folders outside before any check.
  fs::path current = folder_;
  for (const fs::path& piece : relative_folder) {
    current /= piece;
    // mkdir does not follow a link at the last piece, so a link, even a broken one, gives EEXIST
    // and is checked below.
    if (::mkdir(current.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return os_error_text(errno);
    // Something is there already: it must be a folder, and no link may lead it outside.
    const fs::path real = fs::canonical(current, error);
    if (error) return os_error_text(error.value());
    if (!within_components(real, real_)) return std::string(kLeavesPhoneFolderText);
    if (!fs::is_directory(real, error)) return os_error_text(ENOTDIR);
  }
  // Set only once each piece has passed, so a refused folder is checked again for the next file.
  last_made_ = wanted;
  return std::nullopt;
}

std::optional<std::string> move_older_copy_aside(const fs::path& target, std::string_view date) {
  const std::string name = target.filename().string();
  fs::path aside = temp_copy_path(target, before_copy_name(name, date));
  // rename() replaces an existing file without a word, so a free name must be found first.
  for (unsigned n = 2; entry_exists(aside); ++n) aside = temp_copy_path(target, before_copy_name(name, date, n));
  if (std::rename(target.c_str(), aside.c_str()) != 0) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace qv
