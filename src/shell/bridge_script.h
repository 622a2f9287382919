#pragma once
// The script injected at document start into the top frame of our own page: it defines the
// shell's global object (window.QvShell) whose invoke(name, args) returns a promise.
#include <string>

namespace qv {

// The name of the script message handler the injected script posts to.
inline constexpr const char* kBridgeHandlerName = "qvBridge";

std::string bridge_script(const std::string& run_key);

}  // namespace qv
