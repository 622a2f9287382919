#include "shell/bridge_key.h"

#include "common/random_bytes.h"

namespace qv {
namespace {

constexpr char kZ85[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
constexpr size_t kKeyBytes = 16;

}  // namespace

std::string z85_encode(const uint8_t* bytes, size_t count) {
  std::string out;
  out.reserve(count / 4 * 5);
  for (size_t i = 0; i + 4 <= count; i += 4) {
    uint32_t value = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
    char group[5];
    for (int d = 4; d >= 0; --d) {
      group[d] = kZ85[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::string new_bridge_key() {
  std::array<uint8_t, kKeyBytes> bytes{};
  fill_random(bytes.data(), bytes.size());
  return z85_encode(bytes.data(), bytes.size());
}

bool same_key(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

}  // namespace qv
