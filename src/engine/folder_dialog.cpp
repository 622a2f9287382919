#include "engine/folder_dialog.h"

#include <filesystem>

namespace qv {

std::optional<std::string> pick_folder_dialog(const std::optional<std::string>&, const std::optional<std::string>&) {
  return std::nullopt;
}

// Checks the start path before calling pick_folder_dialog: one that does not exist, or whose check
// fails, is passed on as no start at all.
std::optional<std::string> pick_folder(const std::optional<std::string>& start, const std::optional<std::string>& title) {
  std::optional<std::string> usable_start;
  std::error_code error;
  if (start && std::filesystem::exists(*start, error)) usable_start = start;
  return pick_folder_dialog(usable_start, title);
}

}  // namespace qv
