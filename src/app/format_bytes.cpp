#include "app/format_bytes.h"

namespace qv {

namespace {

// n / step rounded half up, told with `decimals` places after the point (a step of 10^decimals
// below the unit): the exact decimal value, free of the binary rounding a double would add.
std::string rounded(uint64_t n, uint64_t step, int decimals, const char* unit) {
  const uint64_t units = n / step + (n % step >= step - n % step ? 1 : 0);
  if (decimals == 0) return std::to_string(units) + unit;
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const std::string fraction = std::to_string(units % scale);
  return std::to_string(units / scale) + "." + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction + unit;
}

}  // namespace

std::string format_bytes(uint64_t n) {
  // Nothing at all is said as such: rounding up to "1 KB" would tell of files that are not there.
  if (n == 0) return "0 bytes";
  if (n >= 1'000'000'000'000) return rounded(n, 10'000'000'000, 2, " TB");
  if (n >= 10'000'000'000) return rounded(n, 1'000'000'000, 0, " GB");
  if (n >= 1'000'000'000) return rounded(n, 100'000'000, 1, " GB");
  if (n >= 1'000'000) return rounded(n, 1'000'000, 0, " MB");
  if (n < 500) return "1 KB";
  return rounded(n, 1'000, 0, " KB");
}

}  // namespace qv
