#include "shell/app_plugin.h"

#include "config/acl_manifests.h"

namespace qv {

ShellPlugin app_plugin(const AppDescription& d, const std::string& shell_version) {
  ShellPlugin p{"app", {}};
  auto fixed = [](nlohmann::ordered_json value) {
    return [value](const nlohmann::ordered_json&) { return plugin_value(value); };
  };
  p.commands["name"] = fixed(d.product_name);
  p.commands["version"] = fixed(d.version);
  p.commands["identifier"] = fixed(d.identifier);
  p.commands[kShellVersionCommand] = fixed(shell_version);
  p.commands["bundle_type"] = fixed(nullptr);  // not run from a packaged bundle here
  p.commands["supports_multiple_windows"] = fixed(false);
  return p;
}

}  // namespace qv
