#pragma once
// The desktop shell: builds the window with the page, the script bridge, the shell's own plug-ins,
// the folder dialog and the system opener, then runs the event loop until the window closes.
#include <functional>

#include "app/app_state.h"
#include "config/app_config.h"
#include "shell/web_bridge.h"

namespace qv {

struct ShellParts {
  AppState state;                 // the managed state handed to every own command
  std::function<void()> on_setup; // called once on the window's thread when the loop is ready
  InvokeHandler invoke_handler;   // the application's own commands
};

// Does not return: when the window closes the process ends with status 0. When the shell cannot
// be built (no display, no random source) it prints "error while running Quorvale Backup: ..."
// and ends with status 101.
[[noreturn]] void run_shell(ShellParts parts, AppDescription description);

}  // namespace qv
