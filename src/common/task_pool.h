#pragma once
// A growable pool of worker threads for blocking work (command bodies, walks, network and devices).
#include <functional>

namespace qv {

// Runs the work on a pool thread; a new thread is added when every worker is busy.
// Anything the work throws is caught and dropped: give the work its own try/catch when
// the caller needs the outcome.
void run_on_pool(std::function<void()> work);

// Starts a detached thread of its own (jobs, the scheduler, watchers).
void run_detached(std::function<void()> work);

}  // namespace qv
