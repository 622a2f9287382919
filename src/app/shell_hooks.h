#pragma once
// How core code reaches the desktop shell without depending on it: the shell installs these
// hooks at start-up. Without a shell (tests, tools) each has a safe default. (The system opener's
// hook is set_system_opener in app/system_programs.h.)
#include <functional>
#include <optional>
#include <string>

namespace qv {

struct FolderDialogRequest {
  std::optional<std::string> title;  // the dialog's title when given
  std::optional<std::string> start;  // the folder it opens in, when given and it exists
};

// Blocks the calling (pool) thread until the user picks a folder (its path) or cancels (nothing).
// Never call it on the window's thread.
using FolderPicker = std::function<std::optional<std::string>(const FolderDialogRequest&)>;

void set_folder_picker(FolderPicker picker);
// Without a shell: cancelled.
std::optional<std::string> pick_folder_with_shell(const FolderDialogRequest& request);

}  // namespace qv
