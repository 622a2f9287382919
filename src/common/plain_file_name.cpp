/*
 * Tests and cleans file names with one shared byte rule.
 */
#include "common/plain_file_name.h"

#include <algorithm>

namespace qv {

bool is_unsafe_name_byte(char byte) {
  // Where char is signed, bytes from 0x80 up would otherwise be negative and pass as below 0x20.
  const auto value = static_cast<unsigned char>(byte);
  return byte == '/' || value < 0x20 || value == 0x7F;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::ranges::none_of(name, is_unsafe_name_byte);
}

std::string with_safe_name_bytes(std::string_view name) {
  std::string safe(name);
  std::ranges::replace_if(safe, is_unsafe_name_byte, '_');
  return safe;
}

}  // namespace qv
