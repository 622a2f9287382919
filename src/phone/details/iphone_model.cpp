/*
 * Turns an iPhone's ProductType into a display name and a plug type. The name comes from an exact
 * match in a table, with the type itself as fallback, while the plug is worked out from the two
 * numbers alone. A model absent from the table can therefore still get a connector.
 */
#include "phone/details/iphone_model.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace qv {

namespace {

constexpr std::pair<std::string_view, std::string_view> kModels[] = {
    {"iPhone10,1", "iPhone 8"},
    {"iPhone10,4", "iPhone 8"},
    {"iPhone10,2", "iPhone 8 Plus"},
    {"iPhone10,5", "iPhone 8 Plus"},
    {"iPhone10,3", "iPhone X"},
    {"iPhone10,6", "iPhone X"},
    {"iPhone11,2", "iPhone XS"},
    {"iPhone11,4", "iPhone XS Max"},
    {"iPhone11,6", "iPhone XS Max"},
    {"iPhone11,8", "iPhone XR"},
    {"iPhone12,1", "iPhone 11"},
    {"iPhone12,3", "iPhone 11 Pro"},
    {"iPhone12,5", "iPhone 11 Pro Max"},
    {"iPhone12,8", "iPhone SE (2nd generation)"},
    {"iPhone13,1", "iPhone 12 mini"},
    {"iPhone13,2", "iPhone 12"},
    {"iPhone13,3", "iPhone 12 Pro"},
    {"iPhone13,4", "iPhone 12 Pro Max"},
    {"iPhone14,4", "iPhone 13 mini"},
    {"iPhone14,5", "iPhone 13"},
    {"iPhone14,2", "iPhone 13 Pro"},
    {"iPhone14,3", "iPhone 13 Pro Max"},
    {"iPhone14,6", "iPhone SE (3rd generation)"},
    {"iPhone14,7", "iPhone 14"},
    {"iPhone14,8", "iPhone 14 Plus"},
    {"iPhone15,2", "iPhone 14 Pro"},
    {"iPhone15,3", "iPhone 14 Pro Max"},
    {"iPhone15,4", "iPhone 15"},
    {"iPhone15,5", "iPhone 15 Plus"},
    {"iPhone16,1", "iPhone 15 Pro"},
    {"iPhone16,2", "iPhone 15 Pro Max"},
    {"iPhone17,1", "iPhone 16 Pro"},
    {"iPhone17,2", "iPhone 16 Pro Max"},
    {"iPhone17,3", "iPhone 16"},
    {"iPhone17,4", "iPhone 16 Plus"},
    {"iPhone17,5", "iPhone 16e"},
};

// Digits only, with an optional leading "+", not empty, within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused too.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the 64-bit value from overflowing, however long the text: it
    // is at most UINT32_MAX before the next multiplication.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string iphone_model_name(std::string_view product_type) {
  if (product_type.empty()) return {};
  // The whole type must match, so "iPhone14,70" is not taken for "iPhone14,7".
  for (const auto& [type, name] : kModels)
    if (type == product_type) return std::string(name);
  if (product_type.starts_with("iPad")) return "iPad";
  return std::string(product_type);
}

IphonePlug iphone_plug(std::string_view product_type) {
  constexpr std::string_view kPrefix = "iPhone";
  if (!product_type.starts_with(kPrefix)) return {};
  const std::string_view numbers = product_type.substr(kPrefix.size());
  const std::size_t comma = numbers.find(',');
  // An empty result has no connector and fast_usb false, which stands for not known rather than
  // for Lightning.
  if (comma == std::string_view::npos) return {};
  const std::optional<std::uint32_t> major = parse_u32(numbers.substr(0, comma));
  // All that follows the first comma must be a number, so "iPhone15,4,1" gives no plug.
  const std::optional<std::uint32_t> minor = parse_u32(numbers.substr(comma + 1));
  if (!major || !minor) return {};
  // Major 15 is split between the plugs: 15,2 and 15,3 (the iPhone 14 Pro models) are Lightning,
  // 15,4 and 15,5 (the iPhone 15 and 15 Plus) are USB-C.
  const bool usb_c = *major >= 16 || (*major == 15 && *minor >= 4);
  // Only the Pro models of these two majors match: 16,1 and 16,2, then 17,1 and 17,2. The iPhone
  // 16 is 17,3, so it gets USB-C without the fast flag.
  const bool fast = (*major == 16 || *major == 17) && (*minor == 1 || *minor == 2);
  return {usb_c ? "USB-C" : "Lightning", fast};
}

}  // namespace qv
