#include "app/format_bytes.h"

#include <charconv>

namespace qv {

namespace {

// Fixed decimals with "." whatever the process locale says (the desktop toolkit sets it from the user's).
std::string fixed(double value, int decimals, const char* unit) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  return std::string(buffer, end) + unit;
}

}  // namespace

std::string format_bytes(uint64_t n) {
  // Nothing at all is said as such: rounding up to "1 MB" would tell of files that are not there.
  if (n == 0) return "0 bytes";
  const double g = static_cast<double>(n) / 1'000'000'000.0;
  if (g >= 1000) return fixed(g / 1000, 2, " TB");
  if (g >= 10) return fixed(g, 0, " GB");
  if (g >= 1) return fixed(g, 1, " GB");
  double m = static_cast<double>(n) / 1'000'000.0;
  if (m < 1) m = 1;
  return fixed(m, 0, " MB");
}

}  // namespace qv
