#pragma once
// The start of the main program: self-installation, the shared records, the configuration built on
// a thread with an 8 MiB stack, and the shell.
#include <functional>

#include "app/app_state.h"
#include "config/app_config.h"

namespace qv {

// Returns only when the copy in the Applications folder took over (then 0), or when this user's
// program already runs (0 once it was asked forward, 1 when it did not answer); otherwise the
// shell's event loop ends the process.
int run();

// Runs the builder on a thread with an 8 MiB stack and waits for it. When the thread cannot be
// made ("unable to create thread with 8MiB stack") or the builder fails, prints one line on
// standard error and ends the process with status 101.
AppDescription build_description_or_exit(const std::function<AppDescription()>& build);

// The shell's setup hook, on the window's thread once the event loop is ready: starts the
// update-check thread, which gets the job record (not under test control: the test runs checks).
void on_setup(const AppState& state);

}  // namespace qv
