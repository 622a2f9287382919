#pragma once
// Comparing names where only the letters A to Z count without case (fixed folder names,
// addresses, names that apps choose).
#include <string_view>

namespace qv {

bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view text, std::string_view prefix);

}  // namespace qv
