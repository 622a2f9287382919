#include "shell/shell.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/shell_hooks.h"
#include "app/system_programs.h"
#include "shell/app_plugin.h"
#include "shell/bridge_key.h"
#include "shell/folder_dialog.h"
#include "shell/main_window.h"
#include "shell/system_opener.h"
#include "shell/test_control.h"
#include "shell/window_forward.h"
#include "shell/window_plugin.h"

namespace qv {
namespace {

// Lives for the rest of the process: the event loop's callbacks point into it.
struct ShellRuntime {
  AppDescription description;
  ShellParts parts;
  std::unique_ptr<WebBridge> bridge;
  MainWindow window;
};

[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "error while running %s: %s\n", kProductName, why.c_str());
  // Other threads (the scheduler) may already run: end without running destructors under them.
  std::fflush(stderr);
  std::_Exit(101);
}

std::string webkit_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

void add_plugins(ShellRuntime& rt) {
  ShellPlugins& plugins = rt.bridge->plugins();
  plugins.add(app_plugin(rt.description, webkit_version()));
  // Admitted plug-ins whose commands this shell does not offer: the page relies on none of them.
  for (const char* name : {"event", "image", "menu", "path", "resources", "tray", "webview", "dialog", "updater"})
    plugins.add(ShellPlugin{name, {}});
}

gboolean open_window_when_ready(gpointer data) {
  auto* rt = static_cast<ShellRuntime*>(data);
  rt->window = open_main_window(rt->description, *rt->bridge);
  rt->bridge->plugins().add(window_plugin(rt->window.window));
  bring_forward_from_now_on(rt->window.window);
  GtkWindow* parent = rt->window.window;
  set_folder_picker([parent](const FolderDialogRequest& request) { return pick_folder_natively(parent, request); });
  start_test_control_if_asked(rt->window, rt->parts.state);
  if (rt->parts.on_setup) rt->parts.on_setup();
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_shell(ShellParts parts, AppDescription description) {
  if (!gtk_init_check(nullptr, nullptr)) stop("the display cannot be opened");
  // GTK takes the user's locale for its own words; numbers we write or read (records, reports,
  // phone replies) must keep the decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  std::string key;
  try {
    key = new_bridge_key();
  } catch (const std::exception& e) {
    stop(e.what());
  }
  auto* rt = new ShellRuntime{std::move(description), std::move(parts), nullptr, {}};
  rt->bridge = std::make_unique<WebBridge>(key, rt->description.acl, rt->parts.state, rt->parts.invoke_handler);
  add_plugins(*rt);
  set_system_opener(open_with_desktop);
  g_idle_add(open_window_when_ready, rt);
  gtk_main();
  std::fflush(stdout);
  std::fflush(stderr);
  // Job and helper threads may still run: end at once without running static destructors under them.
  _exit(0);
}

}  // namespace qv
