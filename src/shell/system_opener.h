#pragma once
// The system opener on this desktop: the default application for a folder or a "mailto:" link.
#include <optional>
#include <string>

namespace qv {

// Nothing once the handler has started, else "{message} (os error {code})".
std::optional<std::string> open_with_desktop(const std::string& target);

}  // namespace qv
