#include "common/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace qv {

void fill_random(uint8_t* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    ssize_t n = getrandom(bytes + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source is not available");
    }
    filled += size_t(n);
  }
}

std::string random_hex(size_t count) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::vector<uint8_t> bytes(count);
  fill_random(bytes.data(), count);
  std::string text;
  text.reserve(count * 2);
  for (uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

}  // namespace qv
