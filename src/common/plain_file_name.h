#pragma once
// The one rule for a name that the camera helper saves a download under. The helper refuses any
// other name, and the phone copy makes its temporary names by the same rule, so no photo is asked
// for under a name the helper would refuse.
#include <string>
#include <string_view>

namespace qv {

// True for a byte that may not stand in such a name: "/" and the control characters (C0, NUL
// included, and DEL).
bool is_unsafe_name_byte(char byte);

// A plain name: not empty, not "." or "..", and no unsafe byte.
bool is_plain_file_name(std::string_view name);

// The name with each unsafe byte replaced by "_".
std::string with_safe_name_bytes(std::string_view name);

}  // namespace qv
