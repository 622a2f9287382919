#pragma once
// The system opener on this desktop: the default application for a folder or a "mailto:" link.
#include <optional>
#include <string>

namespace qv {

// What a user reads when no application is set to open the folder or link.
inline constexpr const char* kNothingOpensIt =
    "No app on this Mac is set to open it. Open it yourself in Finder, or set an app to open it.";

// Nothing once the handler has started, else one sentence saying what went wrong.
std::optional<std::string> open_with_desktop(const std::string& target);

}  // namespace qv
