/*
 * Works on paths below the backup folder part by part, for names the drive may take for one. One
 * function words the message about a file left out, starting at the first folder where the two
 * paths part. The other rebuilds a path from the spellings the drive lists, folder by folder, and
 * compares the result with the path asked for.
 */
#include "engine/scan/name_twins.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "common/text.h"
#include "engine/scan/drive_landing.h"
#include "engine/scan/scan.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// The parts are views into `rel`, which must outlive them. An empty `rel` still gives one empty
// part, so back() is valid on any result.
std::vector<std::string_view> parts_of(std::string_view rel) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t slash = rel.find('/', start);
    parts.push_back(rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::string joined_from(const std::vector<std::string_view>& parts, size_t first) {
  std::string rel;
  for (size_t at = first; at < parts.size(); ++at) rel = rel_join(rel, parts[at]);
  return rel;
}

// The name that `folder` lists for `name`: the same, or the entry the drive lands the name on.
std::string listed_spelling(const fs::path& folder, std::string_view name) {
  const std::vector<std::string> listed = names_listed_for(folder, name);
  // With no match or several, the name stands as asked, so an unclear listing never counts as
  // another spelling.
  return listed.size() == 1 ? listed.front() : std::string(name);
}

}  // namespace

std::string twin_problem(const fs::path& source, std::string_view rel, std::string_view kept_rel,
                         const std::string& label) {
  const std::vector<std::string_view> ours = parts_of(rel), kept = parts_of(kept_rel);
  // Stops short of either path's last part, so both names keep some text: a/Report.txt and
  // a/report.txt give 1, and the message names only the files.
  size_t first = 0;
  while (first + 1 < ours.size() && first + 1 < kept.size() && ours[first] == kept[first]) ++first;
  return path_text(source) + " was not backed up: the drive " + label + " keeps only one of " +
         utf8_lossy(joined_from(ours, first)) + " and " + utf8_lossy(joined_from(kept, first)) + ".";
}

std::optional<std::string> taken_under_another_spelling(int folder, const fs::path& backup_folder, std::string_view rel) {
  const std::vector<std::string_view> parts = parts_of(rel);
  struct stat st {};
  // Any error, not only a missing entry, reads as nothing there. A link counts as an entry itself,
  // even when its target is gone.
  if (::fstatat(folder, std::string(parts.back()).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  // The drive holds something there now: its spelling, a folder at a time.
  fs::path at = backup_folder;
  std::string spelled;
  for (std::string_view part : parts) {
    const std::string name = listed_spelling(at, part);
    spelled = rel_join(spelled, name);
    at /= name;
  }
  // Compared byte for byte over the whole path, so a folder's spelling alone is enough: Pics/a.jpg
  // listed as pics/a.jpg is returned.
  if (spelled == rel) return std::nullopt;
  return spelled;
}

}  // namespace qv
