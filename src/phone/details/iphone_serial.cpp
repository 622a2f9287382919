/*
 * Converts byte by byte with ASCII arithmetic, independent of the locale: "0000-00ab" becomes
 * "000000AB".
 */
#include "phone/details/iphone_serial.h"

namespace qv {

std::string normalize_serial(std::string_view serial) {
  std::string out;
  out.reserve(serial.size());
  for (char c : serial) {
    if (c == '-') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace qv
