#pragma once
// Text that a phone or the multiplexer sent, made safe to show: valid UTF-8, no control characters
// (a name cannot start a line of its own), and at most a screen line long.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kPhoneTextMaxChars = 200;

// Invalid bytes and control characters (C0, DEL, C1, line and paragraph separators) become U+FFFD;
// a longer text keeps its first kPhoneTextMaxChars characters followed by "…".
std::string phone_text(std::string_view raw);

}  // namespace qv
