#pragma once
// The system opener on this desktop: the default application for a folder or a "mailto:" link.
#include <string>

namespace qv {

// Empty text once the handler has started, else "{message} (os error {code})".
std::string open_with_desktop(const std::string& target);

}  // namespace qv
