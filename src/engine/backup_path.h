#pragma once
// Checking that a path sent by the page lies inside the backup folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

inline constexpr std::string_view kNotInBackup = "That is not in the backup.";

struct PathInBackup {
  std::string text;              // the path as the page sent it
  std::filesystem::path inside;  // the backup folder joined with the asked components below it, links not resolved
  std::filesystem::path actual;  // the same place with every link resolved
};

// The asked path must name the backup folder or something below it: compared component by
// component, with letter case folded; no ".." component; and with symbolic links resolved it must
// still lie inside the backup folder. Otherwise the answer is "That is not in the backup.".
std::variant<PathInBackup, std::string> resolve_in_backup(const std::filesystem::path& folder, std::string_view asked);

}  // namespace qv
