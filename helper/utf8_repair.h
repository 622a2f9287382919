#pragma once
// Stand-in until the shared text helpers land: invalid UTF-8 becomes U+FFFD.
#include <string>
#include <string_view>

namespace qv {

std::string helper_utf8_lossy(std::string_view bytes);

}  // namespace qv
