#pragma once
// Phones plugged in by USB that do not share their photos, read from the system's USB device
// registry ("/usr/sbin/ioreg"), with a cache of a few seconds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv {

struct UsbPhone {
  uint16_t vid = 0;
  uint16_t pid = 0;
  bool operator==(const UsbPhone&) const = default;
};

inline constexpr auto kUsbPhoneCacheAge = std::chrono::seconds(5);
inline constexpr auto kIoregLimit = std::chrono::seconds(10);

// Never fails: when the registry cannot be read the list is empty (and cached like any other).
std::vector<UsbPhone> usb_phones();
std::vector<UsbPhone> usb_phones(std::chrono::steady_clock::time_point now);

// Runs the registry listing (killed at the limit) and gives the phones in it; none when it cannot
// be read in time.
std::vector<UsbPhone> read_usb_phones(std::chrono::milliseconds limit = kIoregLimit);

// The phones in a listing of the registry: each "idProduct" line pairs with the nearest unconsumed
// "idVendor" line before it; Apple counts for its phone products, others for a known maker.
std::vector<UsbPhone> parse_ioreg_phones(std::string_view listing);
// The number after the last "=" of the line (unsigned 32-bit decimal), as its low 16 bits.
std::optional<uint16_t> parse_ioreg_number(std::string_view line);

}  // namespace qv
