#pragma once
// How core code reaches the desktop shell without depending on it: the shell installs these
// hooks at start-up. Without a shell (tests, tools) each has a safe default.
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

// Starts the system's handler for a folder path or a "mailto:" link and returns once it started:
// an empty text, or the reason it could not start as "{message} (os error {n})".
using SystemOpener = std::function<std::string(const std::string& target)>;

void set_folder_picker(FolderPicker picker);
// Without a shell: cancelled.
std::optional<std::string> pick_folder_with_shell(const FolderDialogRequest& request);

void set_system_opener(SystemOpener opener);
// Without a shell: starts "/usr/bin/open" with the target, as on a Mac.
std::string open_with_shell(const std::string& target);

}  // namespace qv
