#pragma once
// The shell's own plug-ins: each answers the commands it knows by name. Admission (the access-
// control table) has been applied before a command gets here.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/shell_acl.h"

namespace qv {

struct PluginAnswer {
  bool ok = true;
  nlohmann::ordered_json value;  // the answer, or the refusal text as a JSON string
};

using PluginCommand = std::function<PluginAnswer(const nlohmann::ordered_json& args)>;

struct ShellPlugin {
  std::string name;
  std::map<std::string, PluginCommand> commands;
};

class ShellPlugins {
 public:
  void add(ShellPlugin plugin);
  // "plugin {} not found" for an unknown plug-in, "Command {} not found" for an unknown command.
  PluginAnswer run(const std::string& plugin, const std::string& command, const nlohmann::ordered_json& args,
                   const std::vector<CommandGrant>& grants) const;

 private:
  std::map<std::string, ShellPlugin> plugins_;
};

PluginAnswer plugin_value(nlohmann::ordered_json value);
PluginAnswer plugin_refusal(const std::string& text);

}  // namespace qv
