#pragma once
// The built-in permission manifests of the shell's twelve plug-in keys.
#include <map>
#include <string>

#include "config/shell_acl.h"

namespace qv {

// The command of the "app" plug-in that answers the shell's own version.
inline constexpr const char* kShellVersionCommand = "shell_version";

std::map<std::string, PluginManifest> builtin_manifests();

}  // namespace qv
