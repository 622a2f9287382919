#include "engine/restore/restore_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/json_record.h"
#include "engine/copy/name_fit.h"

namespace qv {

std::string clean_restore_name(std::string_view name) {
  static constexpr std::string_view removed = "\\/:*?\"<>|";
  std::string cleaned;
  for (char c : name) {
    if (removed.find(c) == std::string_view::npos) cleaned += c;
  }
  return cleaned.empty() ? "files" : cleaned;
}

std::variant<std::filesystem::path, std::string> make_restore_folder(const std::filesystem::path& into,
                                                                     std::string_view name, std::string_view stamp) {
  std::error_code error;
  std::filesystem::create_directories(into, error);
  if (error) return os_error_text(error.value());
  // A long name is cut short so that the folder's name fits.
  const std::string first = fit_name("Restored " + clean_restore_name(name), " " + std::string(stamp));
  for (int counter = 1;; ++counter) {
    const std::filesystem::path candidate =
        into / (counter == 1 ? first : "Restored files " + std::string(stamp) + " (" + std::to_string(counter) + ")");
    struct stat existing {};
    if (lstat(candidate.c_str(), &existing) == 0) continue;
    // mkdir claims the name; another restore that took it meanwhile makes us try the next.
    if (mkdir(candidate.c_str(), 0777) == 0) return candidate;
    if (errno != EEXIST) return os_error_text(errno);
  }
}

}  // namespace qv
