/*
 * Decides what happens to a message from a web view: dropped, refused, or run as the program's own
 * command or a plugin's. The key is compared before the name or origin is looked at, and the
 * access list is asked next unless the command is exempt. For a plugin command the result also
 * carries its grants and the split name.
 */
#include "shell/admission.h"

#include "shell/bridge_key.h"

namespace qv {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void split_plugin_name(std::string_view name, Admission& out) {
  // The name must already start with the prefix, as admit checks. "plugin:a|b|c" gives plugin "a"
  // and command "b"; without a bar the command stays empty.
  std::string_view rest = name.substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  out.plugin = std::string(rest.substr(0, bar));
  if (bar == std::string_view::npos) return;
  std::string_view command = rest.substr(bar + 1);
  out.command = std::string(command.substr(0, command.find('|')));
}

}  // namespace

Admission admit(const ShellAcl& acl, std::string_view run_key, const BridgeMessage& message) {
  Admission out;
  if (!same_key(run_key, message.key)) return out;  // dropped, no answer

  const bool plugin = std::string_view(message.name).starts_with(kPluginPrefix);
  // The program's own commands from a local origin pass without a grant unless the list demands
  // one. Plugin commands and other origins go on to the grant lookup.
  if (!plugin && message.origin.local && !acl.own_commands_need_grant) {
    out.kind = Admission::Kind::own_command;
    return out;
  }
  auto grants = acl.admitting_grants(message.name, message.window_label, message.webview_label, message.origin);
  if (!grants) {
    out.kind = Admission::Kind::refuse;
    out.refusal = not_allowed_text(message.name);
    return out;
  }
  if (!plugin) {
    out.kind = Admission::Kind::own_command;
    return out;
  }
  out.kind = Admission::Kind::plugin_command;
  // Grants are passed on for plugin commands alone; for an own command it is enough that they
  // exist.
  out.grants = std::move(*grants);
  split_plugin_name(message.name, out);
  return out;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }
std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }
std::string plugin_not_found_text(std::string_view plugin) { return "plugin " + std::string(plugin) + " not found"; }

}  // namespace qv
