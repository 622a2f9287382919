#include "shell/window_thread.h"

#include <glib.h>

#include <atomic>

namespace qv {
namespace {

// Work on its way to the window's thread. GLib hands it over under its own locks, which the thread
// sanitizer cannot see (bare futexes); the release and acquire here state the same order in a
// form it checks, so a real race in what the work touches is not lost among false ones.
struct HandedWork {
  std::function<void()> work;
  std::atomic<bool> handed{false};
};

}  // namespace

void post_to_window_thread(std::function<void()> work) {
  auto* heap = new HandedWork{std::move(work)};
  heap->handed.store(true, std::memory_order_release);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* handed = static_cast<HandedWork*>(data);
        if (handed->handed.load(std::memory_order_acquire)) handed->work();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<HandedWork*>(data); });
}

bool on_window_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace qv
