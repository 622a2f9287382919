#pragma once
// The access-control data by which the shell decides which of its own ("plugin:") commands a page
// may call: one permission manifest per plug-in key and the table of grants resolved from them.
// Built once at start-up and never changed afterwards.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/window_pattern.h"

namespace qv {

struct ShellPermission {
  std::string identifier;  // "allow-..." or "deny-..."
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  // Carried for completeness of the manifest format; absent in every built-in permission.
  std::optional<uint64_t> version;
  std::optional<std::string> description;
  std::optional<nlohmann::ordered_json> scope_allowed;
  std::optional<nlohmann::ordered_json> scope_denied;
  std::optional<std::vector<std::string>> platforms;
};

// A permission set. A reference without ':' names a permission or set of the same manifest;
// "core:path:default" names the set "default" of the manifest "core:path".
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PluginManifest {
  PermissionGroup default_set;
  std::map<std::string, ShellPermission> permissions;
  std::map<std::string, PermissionGroup> permission_sets;       // empty in every built-in manifest
  std::optional<nlohmann::ordered_json> global_scope_schema;    // absent in every built-in manifest
};

// Where a page came from: the application's own assets (local) or an address.
struct PageOrigin {
  bool local = true;
  std::string url;  // the page's address when not local
};

struct GrantContext {
  bool local = true;
  std::optional<WindowPattern> remote_url;  // the page addresses a remote grant admits
};

struct CommandGrant {
  std::vector<WindowPattern> windows;
  std::vector<WindowPattern> webviews;
  GrantContext context;
  std::optional<uint64_t> number;

  // True when the grant's context fits the page and one of its patterns names the sender.
  bool admits(std::string_view window_label, std::string_view webview_label, const PageOrigin& origin) const;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>>;

struct ShellAcl {
  std::map<std::string, PluginManifest> manifests;
  GrantTable allowed;
  GrantTable denied;
  std::map<std::string, nlohmann::ordered_json> global_scope;   // empty
  std::map<std::string, nlohmann::ordered_json> command_scope;  // empty
  bool own_commands_need_grant = false;

  // The grants that admit the call, or nothing when it is refused (a matching denial, or no grant).
  // The key is looked up exactly as sent, byte for byte.
  std::optional<std::vector<CommandGrant>> admitting_grants(const std::string& command_key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const PageOrigin& origin) const;
};

// The command key of a plug-in command: "plugin:" + plug-in name + "|" + command, where the plug-in
// name drops the "core:" prefix of the core plug-ins.
std::string command_key(std::string_view manifest_key, std::string_view command);

// Every command that a permission reference reaches, expanded through sets, as command keys.
// Throws std::runtime_error for a reference to nothing.
struct ExpandedCommands {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};
ExpandedCommands expand_reference(const std::map<std::string, PluginManifest>& manifests,
                                  std::string_view from_manifest, std::string_view reference);

// The built-in data: the twelve manifests and the table that the grant of the core's default set
// to the window "main", for local pages, resolves to.
ShellAcl build_shell_acl();

}  // namespace qv
