/*
 * Decides whether a path text names the backup folder or something below it. The components are
 * first compared as text with case folded; then symbolic links are resolved on disk and the result
 * is checked again, since a link inside the folder can lead out of it. A file system error gives
 * the same refusal as a path outside.
 */
#include "engine/backup_path.h"

#include <vector>

#include "common/text.h"
#include "engine/fold_case.h"
#include "engine/path_components.h"

namespace qv {
namespace {

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::variant<PathInBackup, std::string> resolve_in_backup(const std::filesystem::path& folder, std::string_view asked) {
  const std::string refusal(kNotInBackup);
  // The system would read a path only up to a NUL byte, so such a text is never a path in the backup.
  if (asked.find('\0') != std::string_view::npos) return refusal;
  const std::vector<std::filesystem::path> base = components(folder);
  const std::vector<std::filesystem::path> parts = components(std::filesystem::path(asked));
  if (parts.size() < base.size() || base.empty()) return refusal;
  for (const auto& part : parts) {
    if (part == "..") return refusal;
  }
  for (size_t i = 0; i < base.size(); ++i) {
    if (lower_path_text(parts[i]) != lower_path_text(base[i])) return refusal;
  }
  // Keeps the folder's own spelling: with the folder "/D/Bak", the asked "/d/bak/x" becomes
  // "/D/Bak/x", which also opens on a drive that heeds case.
  std::filesystem::path inside = folder;
  for (size_t i = base.size(); i < parts.size(); ++i) inside /= parts[i];

  std::error_code error;
  const std::filesystem::path real_folder = std::filesystem::canonical(folder, error);
  if (error) return refusal;
  std::filesystem::path actual = std::filesystem::weakly_canonical(inside, error);
  if (error || !within_components(actual, real_folder)) return refusal;
  return PathInBackup{std::string(asked), std::move(inside), std::move(actual)};
}

}  // namespace qv
