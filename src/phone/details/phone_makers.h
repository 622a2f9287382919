#pragma once
// Who made a phone, from its USB vendor id, and the names of Samsung Galaxy models.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr uint16_t kAppleVendorId = 0x05AC;

// The maker of a known phone vendor id; else "Apple" for kind "iphone", else empty.
std::string vendor_name(uint16_t vid, std::string_view kind);

// "Galaxy S24 Ultra" for a device name that, upper-cased, starts with "SM-S928"; none for any other.
std::optional<std::string> galaxy_model_name(std::string_view device_name);

}  // namespace qv
