/*
 * Turns permission references into tables of command grants and answers calls from them.
 * build_shell_acl expands the core's default set through expand_into, which walks sets down to
 * single permissions and collects command keys; each key then gets a grant in the allowed or the
 * denied table. admitting_grants looks up the caller's key unchanged, so it must have the form
 * that command_key writes. A command without a row in the allowed table is refused.
 */
#include "config/shell_acl.h"

#include <stdexcept>

#include "config/acl_manifests.h"

namespace qv {
namespace {

constexpr std::string_view kCorePrefix = "core:";
constexpr int kMaxSetDepth = 16;  // sets nest two levels deep; deeper means a cycle

void expand_into(const std::map<std::string, PluginManifest>& manifests, std::string_view from_manifest,
                 std::string_view reference, int depth, ExpandedCommands& out) {
  if (depth > kMaxSetDepth) throw std::runtime_error("permission sets refer to each other in a cycle");
  std::string manifest_key(from_manifest);
  std::string identifier(reference);
  // The split is at the last colon because manifest keys can hold colons themselves: at the first
  // one, "core:path:default" would ask the manifest "core" for "path:default".
  if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifest_key = std::string(reference.substr(0, colon));
    identifier = std::string(reference.substr(colon + 1));
  }
  auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) throw std::runtime_error("no permission manifest " + manifest_key);
  const PluginManifest& m = manifest->second;

  const PermissionGroup* group = nullptr;
  // Sets are tried before permissions, so a set hides a permission of the same name.
  if (identifier == m.default_set.identifier) group = &m.default_set;
  else if (auto set = m.permission_sets.find(identifier); set != m.permission_sets.end()) group = &set->second;
  if (group) {
    // Members resolve against the manifest that holds the set, not the one first asked, so a bare
    // name inside "core:path" stays there. A command reached twice is listed twice.
    for (const std::string& member : group->permissions) expand_into(manifests, manifest_key, member, depth + 1, out);
    return;
  }
  auto permission = m.permissions.find(identifier);
  if (permission == m.permissions.end())
    throw std::runtime_error("no permission " + identifier + " in " + manifest_key);
  for (const std::string& c : permission->second.commands_allowed) out.allowed.push_back(command_key(manifest_key, c));
  for (const std::string& c : permission->second.commands_denied) out.denied.push_back(command_key(manifest_key, c));
}

CommandGrant main_window_local_grant() {
  CommandGrant grant;
  grant.windows.emplace_back("main");
  grant.context.local = true;
  return grant;
}

}  // namespace

bool CommandGrant::admits(std::string_view window_label, std::string_view webview_label,
                          const PageOrigin& origin) const {
  if (context.local != origin.local) return false;
  // A remote grant without an address pattern admits no page.
  if (!context.local && !(context.remote_url && context.remote_url->matches(origin.url))) return false;
  // A match in either list is enough; with both lists empty the grant admits nobody.
  for (const WindowPattern& p : webviews)
    if (p.matches(webview_label)) return true;
  for (const WindowPattern& p : windows)
    if (p.matches(window_label)) return true;
  return false;
}

std::optional<std::vector<CommandGrant>> ShellAcl::admitting_grants(const std::string& command_key,
                                                                    std::string_view window_label,
                                                                    std::string_view webview_label,
                                                                    const PageOrigin& origin) const {
  // Denials are read first, so one that matches outweighs any number of allowing grants.
  if (auto refused = denied.find(command_key); refused != denied.end())
    for (const CommandGrant& grant : refused->second)
      if (grant.admits(window_label, webview_label, origin)) return std::nullopt;
  auto row = allowed.find(command_key);
  if (row == allowed.end()) return std::nullopt;
  std::vector<CommandGrant> admitting;
  for (const CommandGrant& grant : row->second)
    if (grant.admits(window_label, webview_label, origin)) admitting.push_back(grant);
  // A returned list is never empty, so having a value already means the call is admitted.
  if (admitting.empty()) return std::nullopt;
  return admitting;
}

std::string command_key(std::string_view manifest_key, std::string_view command) {
  std::string_view plugin = manifest_key;
  // "core:path" with "resolve" gives "plugin:path|resolve"; plain "core" lacks the colon and stays
  // as it is.
  if (plugin.starts_with(kCorePrefix)) plugin.remove_prefix(kCorePrefix.size());
  return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

ExpandedCommands expand_reference(const std::map<std::string, PluginManifest>& manifests,
                                  std::string_view from_manifest, std::string_view reference) {
  ExpandedCommands out;
  expand_into(manifests, from_manifest, reference, 0, out);
  return out;
}

ShellAcl build_shell_acl() {
  ShellAcl acl;
  acl.manifests = builtin_manifests();
  // The one grant: the core's default set, to the window "main", for the application's own page.
  ExpandedCommands granted = expand_reference(acl.manifests, "core", "default");
  for (const std::string& key : granted.allowed) {
    // The first sight of a key makes its row; the empty check keeps a key listed several times at
    // one grant.
    auto& grants = acl.allowed[key];
    if (grants.empty()) grants.push_back(main_window_local_grant());
  }
  for (const std::string& key : granted.denied) {
    auto& grants = acl.denied[key];
    if (grants.empty()) grants.push_back(main_window_local_grant());
  }
  return acl;
}

}  // namespace qv
