#pragma once
// The shell's "window" plug-in over the one window: its read-only queries and the maximise toggle.
#include <gtk/gtk.h>

#include "shell/shell_plugins.h"

namespace qv {

ShellPlugin window_plugin(GtkWindow* window);

}  // namespace qv
