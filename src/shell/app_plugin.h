#pragma once
// The shell's "app" plug-in: the application's facts (read-only). It registers no event
// listeners: the page polls, so register_listener and remove_listener are not offered.
#include <string>

#include "config/app_config.h"
#include "shell/shell_plugins.h"

namespace qv {

ShellPlugin app_plugin(const AppDescription& description, const std::string& shell_version);

}  // namespace qv
