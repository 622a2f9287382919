#pragma once
// Checking that a path sent by the page lies inside the backup folder, and finding what it names.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

inline constexpr std::string_view kNotInBackup = "That is not in the backup.";

// One entry of the backup that an asked path names.
struct PlaceInBackup {
  std::filesystem::path inside;  // the backup folder joined with the entry's own names below it, links not resolved
  std::filesystem::path actual;  // the same place with every link resolved
};

struct PathInBackup {
  std::string text;              // the path as the page sent it
  std::filesystem::path inside;  // the first entry it names (see PlaceInBackup)
  std::filesystem::path actual;
  // Further entries the same text names. The page is given names that are not valid UTF-8 with
  // U+FFFD in place of their bad bytes, so two names that differ only in such bytes read alike.
  std::vector<PlaceInBackup> alike;
};

// The asked path must name the backup folder or something below it: compared component by
// component, with letter case folded; no ".." component; and with symbolic links resolved it must
// still lie inside the backup folder. Otherwise the answer is "That is not in the backup.".
// A component holding U+FFFD names every entry whose name, read as text, gives that component.
std::variant<PathInBackup, std::string> resolve_in_backup(const std::filesystem::path& folder, std::string_view asked);

}  // namespace qv
