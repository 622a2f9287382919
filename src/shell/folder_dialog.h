#pragma once
// The system's folder dialog (GtkFileChooserNative in folder mode), for the folder-picker hook.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "app/shell_hooks.h"

namespace qv {

// Shows the dialog over the parent on the window's thread and blocks the calling thread until the
// user picks a folder or cancels. Called on the window's thread itself it cannot wait: cancelled.
std::optional<std::string> pick_folder_natively(GtkWindow* parent, const FolderDialogRequest& request);

}  // namespace qv
