#pragma once
// One form for an iPhone's serial: the camera helper writes it with dashes, the multiplexer without.
#include <string>
#include <string_view>

namespace qv {

// Every "-" removed, letters A to Z upper-cased.
std::string normalize_serial(std::string_view serial);

}  // namespace qv
