#pragma once
// The order in which the shell admits one message from a page: the per-run key, then own
// commands, then the access-control table for everything else.
#include <string>
#include <string_view>
#include <vector>

#include "config/shell_acl.h"

namespace qv {

struct BridgeMessage {
  std::string key;
  std::string name;
  PageOrigin origin;
  std::string window_label;
  std::string webview_label;
};

struct Admission {
  enum class Kind { drop, own_command, plugin_command, refuse };
  Kind kind = Kind::drop;
  std::string refusal;                // for refuse
  std::string plugin;                 // for plugin_command: the text between "plugin:" and the first "|"
  std::string command;                // for plugin_command: after that "|" up to the next "|" or the end
  std::vector<CommandGrant> grants;   // the grants that admitted a plugin command
};

Admission admit(const ShellAcl& acl, std::string_view run_key, const BridgeMessage& message);

// The refusal texts that reach the page.
std::string command_not_found_text(std::string_view name);
std::string not_allowed_text(std::string_view name);
std::string plugin_not_found_text(std::string_view plugin);

}  // namespace qv
