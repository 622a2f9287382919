#include "shell/shell_plugins.h"

#include "shell/admission.h"

namespace qv {

void ShellPlugins::add(ShellPlugin plugin) {
  std::string name = plugin.name;
  plugins_.insert_or_assign(std::move(name), std::move(plugin));
}

PluginAnswer ShellPlugins::run(const std::string& plugin, const std::string& command,
                               const nlohmann::ordered_json& args, const std::vector<CommandGrant>&) const {
  auto found = plugins_.find(plugin);
  if (found == plugins_.end()) return plugin_refusal(plugin_not_found_text(plugin));
  auto body = found->second.commands.find(command);
  if (body == found->second.commands.end()) return plugin_refusal(command_not_found_text(command));
  return body->second(args);
}

PluginAnswer plugin_value(nlohmann::ordered_json value) { return {true, std::move(value)}; }
PluginAnswer plugin_refusal(const std::string& text) { return {false, text}; }

}  // namespace qv
