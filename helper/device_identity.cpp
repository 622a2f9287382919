#include "helper/device_identity.h"

#include <algorithm>

#include "common/text.h"

namespace qv {

namespace {

constexpr int kAppleVendorId = 0x05AC;

std::string ascii_lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

std::string helper_id_of(const DeviceFacts& facts) {
  // Repaired here, so the id in an event line is the same text a command line names it by.
  if (facts.persistent_id) return utf8_lossy(*facts.persistent_id);
  if (facts.uuid) return utf8_lossy(*facts.uuid);
  if (facts.name) return utf8_lossy(*facts.name);
  return "phone";
}

std::string device_kind_of(const DeviceFacts& facts) {
  if (facts.usb_vendor_id == kAppleVendorId) return "iphone";
  std::string product = ascii_lower(facts.product_kind.value_or(""));
  if (product.find("iphone") != std::string::npos || product.find("ipad") != std::string::npos) {
    return "iphone";
  }
  return "android";
}

}  // namespace qv
