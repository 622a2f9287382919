// TEMPORARY: bodies of common/text.h used here until they land on main.
#include "common/text.h"

namespace qv {

namespace {
// Length of the valid sequence at s[i], or 0 when invalid (maximal subpart rules decide the skip).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t* skip) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  *skip = 1;
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
  else return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) { *skip = k; return 0; }
    unsigned char d = b(i + k);
    if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) { *skip = k; return 0; }
  }
  return n;
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t skip;
    std::size_t n = valid_sequence(bytes, i, &skip);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t skip;
    std::size_t n = valid_sequence(bytes, i, &skip);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += skip;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace qv
