#include "helper/utf8_repair.h"

#include <cstdint>

namespace qv {

namespace {

// Length of the valid UTF-8 sequence at the start of `rest`, or the length of its maximal invalid
// prefix as a negative number.
int sequence_length(std::string_view rest) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(rest[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  int need;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    if (static_cast<std::size_t>(i) >= rest.size()) return -i;
    std::uint8_t next = byte(i);
    if (next < low || next > high) return -i;
    low = 0x80;
    high = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string helper_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    int length = sequence_length(bytes);
    if (length > 0) {
      out.append(bytes.substr(0, length));
    } else {
      out.append("\xEF\xBF\xBD");
      length = -length;
    }
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace qv
