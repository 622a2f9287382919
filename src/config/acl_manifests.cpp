#include "config/acl_manifests.h"

#include <string_view>
#include <vector>

namespace qv {
namespace {

std::string dashed(std::string_view command) {
  std::string text(command);
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

struct PluginCommands {
  const char* key;
  std::vector<std::string> commands;
  std::vector<std::string> default_set;
};

// Every command of every plug-in, and each plug-in's default set in its stored order.
std::vector<PluginCommands> plugin_commands() {
  return {
      {"core", {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
        "identifier", "name", kShellVersionCommand, "register_listener", "remove_data_store", "remove_listener",
        "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "version"},
       {"allow-version", "allow-name", "allow-" + dashed(kShellVersionCommand), "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"},
       {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
        "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
        "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
        "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked", "allow-set-checked", "allow-set-icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
        "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
        "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
        "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
        "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom",
        "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
        "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
        "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
        "set_fullscreen", "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events", "set_max_size",
        "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
        "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
        "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
        "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
        "toggle_maximize", "unmaximize", "unminimize"},
       {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
        "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
        "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
        "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
        "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
        "allow-scene-identifier", "allow-internal-toggle-maximize"}},
      {"dialog", {"message", "open", "save"}, {"allow-message", "allow-save", "allow-open"}},
      {"updater", {"check", "download", "download_and_install", "install"},
       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
}

void add_permission(PluginManifest& manifest, const std::string& identifier, const std::string& command,
                    bool allow) {
  ShellPermission permission;
  permission.identifier = identifier;
  (allow ? permission.commands_allowed : permission.commands_denied).push_back(command);
  manifest.permissions.emplace(identifier, std::move(permission));
}

}  // namespace

std::map<std::string, PluginManifest> builtin_manifests() {
  std::map<std::string, PluginManifest> manifests;
  for (auto& plugin : plugin_commands()) {
    PluginManifest manifest;
    manifest.default_set = {"default", "", std::move(plugin.default_set)};
    for (const std::string& command : plugin.commands) {
      add_permission(manifest, "allow-" + dashed(command), command, true);
      add_permission(manifest, "deny-" + dashed(command), command, false);
    }
    if (std::string_view(plugin.key) == "dialog") {
      // The question dialogs all run the dialog's "message" command.
      for (const char* question : {"ask", "confirm"}) {
        add_permission(manifest, std::string("allow-") + question, "message", true);
        add_permission(manifest, std::string("deny-") + question, "message", false);
      }
    }
    manifests.emplace(plugin.key, std::move(manifest));
  }
  return manifests;
}

}  // namespace qv
