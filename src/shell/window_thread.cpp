#include "shell/window_thread.h"

#include <glib.h>

namespace qv {

void post_to_window_thread(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_window_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace qv
