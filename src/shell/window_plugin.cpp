/*
 * Builds a table from command names to handlers that read one GTK window. Nothing is read while
 * the table is built: each handler asks GTK when it is called, so its answer is the state of that
 * moment. The handlers keep the bare window pointer, so they may run only while the window exists,
 * and on its thread, as GTK requires.
 */
#include "shell/window_plugin.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

// A window that is not realized has no GdkWindow; no bits are set then, so each flag query answers
// false.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

ojson size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
ojson position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

ojson monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const char* model = gdk_monitor_get_model(monitor);
  // Both arms are ojson, so a monitor without a model name gives JSON null instead of a string
  // built from a null pointer.
  return {{"name", model ? ojson(model) : ojson(nullptr)},
          {"size", size_json(area.width, area.height)},
          {"position", position_json(area.x, area.y)},
          {"scaleFactor", double(gdk_monitor_get_scale_factor(monitor))}};
}

}  // namespace

ShellPlugin window_plugin(GtkWindow* w) {
  ShellPlugin p{"window", {}};
  // Registers a reader that takes no arguments. The table is captured by reference, which holds
  // because this helper is used only before the return; the stored handler keeps its own copy of
  // the reader.
  auto query = [&p](const char* name, std::function<ojson()> read) {
    p.commands[name] = [read](const ojson&) { return plugin_value(read()); };
  };
  // Makes a reader for one state bit. With a state of maximized and focused, the fullscreen bit
  // masks to 0 and answers false.
  auto flag = [w](GdkWindowState bit) { return [w, bit] { return ojson((state_of(w) & bit) != 0); }; };

  query("title", [w] { return ojson(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""); });
  // The inner size is the space given to the window's child, so the window must have one by the
  // time of the call.
  query("inner_size", [w] {
    GtkAllocation a;
    gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(w)), &a);
    return size_json(a.width, a.height);
  });
  query("outer_size", [w] {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return size_json(width, height);
  });
  query("inner_position", [w] {
    int x = 0, y = 0;
    // Without a GdkWindow the position stays at 0, 0.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x, y);
  });
  query("outer_position", [w] {
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    return position_json(x, y);
  });
  query("scale_factor", [w] { return ojson(double(gtk_widget_get_scale_factor(GTK_WIDGET(w)))); });
  query("is_fullscreen", flag(GDK_WINDOW_STATE_FULLSCREEN));
  query("is_maximized", flag(GDK_WINDOW_STATE_MAXIMIZED));
  query("is_minimized", flag(GDK_WINDOW_STATE_ICONIFIED));
  query("is_focused", [w] { return ojson(bool(gtk_window_is_active(w))); });
  query("is_decorated", [w] { return ojson(bool(gtk_window_get_decorated(w))); });
  query("is_resizable", [w] { return ojson(bool(gtk_window_get_resizable(w))); });
  // GTK 3 has no separate setting for this, so it follows whether the window can be resized.
  query("is_maximizable", [w] { return ojson(bool(gtk_window_get_resizable(w))); });
  query("is_minimizable", [] { return ojson(true); });
  query("is_closable", [w] { return ojson(bool(gtk_window_get_deletable(w))); });
  query("is_visible", [w] { return ojson(bool(gtk_widget_get_visible(GTK_WIDGET(w)))); });
  query("is_enabled", [w] { return ojson(bool(gtk_widget_get_sensitive(GTK_WIDGET(w)))); });
  query("is_always_on_top", [] { return ojson(false); });  // never set by this program
  query("current_monitor", [w] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // Before the window is realized there is no monitor to name, and the answer is null.
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
  });
  query("primary_monitor", [w] {
    return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w))));
  });
  query("available_monitors", [w] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    ojson all = ojson::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return all;
  });
  // The same label the bridge puts on each message as its window.
  query("get_all_windows", [] { return ojson::array({"main"}); });
  query("theme", [] { return ojson("light"); });
  p.commands["internal_toggle_maximize"] = [w](const ojson&) {
    // The window manager carries the change out later, so an "is_maximized" asked straight after
    // may still give the old state.
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
    return plugin_value(nullptr);
  };
  return p;
}

}  // namespace qv
