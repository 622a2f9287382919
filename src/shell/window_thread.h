#pragma once
// Handing work to the window's (GTK main) thread.
#include <functional>

namespace qv {

// Runs the work on the window's thread: at once when called there, else from its event loop.
void post_to_window_thread(std::function<void()> work);

// True on the thread that owns the default main context (the window's thread).
bool on_window_thread();

}  // namespace qv
