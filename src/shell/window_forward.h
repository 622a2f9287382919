#pragma once
// Bringing the window forward when the program is opened again while it runs.
#include <gtk/gtk.h>

namespace qv {

// On the window's thread, once the window is open: the window that comes forward from now on.
void bring_forward_from_now_on(GtkWindow* window);

// From any thread: the window comes forward on the window's thread once its event loop runs (a
// window that is not open yet opens in front anyway).
void bring_window_forward_soon();

// How many times the window was brought forward (for end-to-end tests).
int times_brought_forward();

}  // namespace qv
