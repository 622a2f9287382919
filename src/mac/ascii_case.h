#pragma once
// Comparing names where only the letters A to Z count without case (addresses, folder names
// that apps choose).
#include <string_view>

namespace qv {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace qv
