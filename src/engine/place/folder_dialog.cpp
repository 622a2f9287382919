/*
 * Passes title and start folder to the shell's dialog; a start that is missing or cannot be
 * examined is left out without an exception.
 */
#include "engine/place/folder_dialog.h"

#include <filesystem>

#include "app/shell_hooks.h"

namespace qv {

std::optional<std::string> pick_folder(const std::optional<std::string>& start, const std::optional<std::string>& title) {
  FolderDialogRequest request;
  request.title = title;
  std::error_code error;
  if (start && std::filesystem::exists(*start, error)) request.start = start;
  return pick_folder_with_shell(request);
}

}  // namespace qv
