#include "shell/window_forward.h"

#include <atomic>

namespace qv {
namespace {

// Read and written on the window's thread only.
GtkWindow* forward_window = nullptr;
std::atomic<int> brought_forward{0};

gboolean bring_forward_now(gpointer) {
  if (forward_window != nullptr) {
    gtk_window_present(forward_window);
    brought_forward.fetch_add(1);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void bring_forward_from_now_on(GtkWindow* window) {
  forward_window = window;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { forward_window = nullptr; }), nullptr);
}

// An idle source, never a call in place: before the event loop runs, or once it has ended, the
// default context is nobody's, and an invoke would run the work on the calling thread.
void bring_window_forward_soon() { g_idle_add(bring_forward_now, nullptr); }

int times_brought_forward() { return brought_forward.load(); }

}  // namespace qv
