#pragma once
// The built-in description of the application that the shell is given at start-up: identity,
// the one window, the page's security policy and files, icons, helper program, updater settings
// and the shell's access-control data. Fixed at build time; never read from a file.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/embedded_files.h"
#include "config/shell_acl.h"

namespace qv {

inline constexpr const char* kProductName = "Quorvale Backup";
inline constexpr const char* kAppVersion = "0.1.2";
// The plain-HTTP origin under which the shell's script bridge answers on this machine.
inline constexpr const char* kIpcOrigin = "http://ipc.localhost";
inline constexpr const char* kUpdateManifestPath = "/backup/mac/latest.json";

struct PackageFacts {
  std::string name = kProductName;
  std::string version = kAppVersion;
  std::vector<std::string> authors{"Quorvale"};
  std::string description = kProductName;
  std::string package_name = "quorvale-backup";
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = kProductName;
  WindowSize size{1280, 800};
  WindowSize min_size{900, 600};
  std::optional<WindowSize> max_size;
  bool centred = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true, visible = true, focus = true, focusable = true;
  bool file_drop_handling = true, scripts_enabled = true, link_previews = true;
  bool fullscreen = false, maximized = false, transparent = false, always_on_top = false;
  bool always_on_bottom = false, on_all_workspaces = false, content_protected = false;
  bool skip_task_switcher = false, hidden_title = false, accept_first_mouse = false;
  bool private_browsing = false, zoom_hotkeys = false, browser_extensions = false;
  std::optional<std::string> background_colour;
};

struct BundleConfig {
  std::vector<std::string> icons{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                 "icons/icon.icns"};
  std::vector<std::string> helper_programs{"binaries/qv-phone"};
  std::string minimum_system_version = "10.13";
  // Packaging values of the disk image; no part at run time.
  WindowSize disk_image_window{660, 400};
  WindowSize disk_image_app_position{180, 170};
  WindowSize disk_image_applications_position{480, 170};
};

struct AppDescription {
  std::string product_name = kProductName;
  std::string version = kAppVersion;
  std::string identifier;
  PackageFacts package;
  WindowConfig window;
  std::string content_security_policy;
  EmbeddedFiles page_files;
  std::span<const unsigned char> window_icon_rgba;  // 32 x 32 x 4 bytes
  BundleConfig bundle;
  // The shell's global script objects: the core's invoke and the interfaces of the two plug-ins.
  std::vector<std::string> script_objects{"core", "dialog", "updater"};
  // Plug-in settings; one entry, "updater".
  nlohmann::ordered_json plugins;
  ShellAcl acl;
};

// "default-src 'self'; ... connect-src ipc: " + the IPC origin.
std::string content_security_policy();

// The updater's manifest address: the site address of the build + "/backup/mac/latest.json".
std::string update_manifest_address();

// Builds the whole description. Throws std::runtime_error when the built-in files are not whole
// (no start page, a window icon of the wrong size).
AppDescription application_context(EmbeddedFiles page_files);

}  // namespace qv
