#pragma once
// The one window: a GtkWindow holding the web view that shows the page from our own scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "config/app_config.h"
#include "shell/web_bridge.h"

namespace qv {

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Registers the page's scheme (once per process), builds the window and its web view with the
// bridge attached and the bridge script injected, shows it and loads the start page. Closing the
// window ends the event loop.
MainWindow open_main_window(const AppDescription& description, WebBridge& bridge);

}  // namespace qv
