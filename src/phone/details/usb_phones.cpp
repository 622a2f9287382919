/*
 * Finds phones on the USB bus by running the system's registry listing and picking vendor and
 * product numbers out of its text. A call to usb_phones first looks at a process-wide cache; when
 * that is too old, the listing is run, parsed line by line and stored again. The cache's mutex
 * guards the lookup and the store but is free while the listing runs, so a slow listing holds up
 * no caller that could be served from the cache.
 */
#include "phone/details/usb_phones.h"

#include <mutex>
#include <utility>

#include "common/process_runner.h"
#include "common/text.h"
#include "phone/details/phone_makers.h"

namespace qv {
namespace {

struct UsbPhoneCache {
  std::mutex mutex;
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<UsbPhone>>> made;
};

// Allocated once and never destroyed, so a thread still running while the process ends can use the
// mutex.
UsbPhoneCache& usb_phone_cache() {
  static auto* cache = new UsbPhoneCache;
  return *cache;
}

// Apple also makes keyboards, hubs and the like, so its products must fall in this range, both
// ends included: 0x12A8 counts, 0x12B0 does not. For other vendors an empty name means the maker
// is not known.
bool counts_as_phone(uint16_t vid, uint16_t pid) {
  if (vid == kAppleVendorId) return pid >= 0x1290 && pid <= 0x12AF;
  return !vendor_name(vid, "").empty();
}

}  // namespace

std::optional<uint16_t> parse_ioreg_number(std::string_view line) {
  // Without an equals sign the whole line is taken as the number.
  if (const size_t equals = line.rfind('='); equals != std::string_view::npos) line.remove_prefix(equals + 1);
  const std::string text = trim_unicode(line);
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the line is.
    // 4294967295 passes and gives 65535; 4294967296 gives none.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint16_t>(value & 0xFFFF);
}

std::vector<UsbPhone> parse_ioreg_phones(std::string_view listing) {
  std::vector<UsbPhone> phones;
  std::optional<uint16_t> pending_vendor;
  while (!listing.empty()) {
    const size_t end = listing.find('\n');
    const std::string_view line = listing.substr(0, end);
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    if (line.find("\"idVendor\" =") != std::string_view::npos) {
      // An unreadable vendor line also replaces the one before it, so its product cannot pair with
      // an older vendor.
      pending_vendor = parse_ioreg_number(line);
    } else if (line.find("\"idProduct\" =") != std::string_view::npos) {
      const auto product = parse_ioreg_number(line);
      // The vendor is used up even when the product is unreadable or no phone, so a later product
      // line without its own vendor pairs with nothing.
      const auto vendor = std::exchange(pending_vendor, std::nullopt);
      if (vendor && product && counts_as_phone(*vendor, *product)) phones.push_back({*vendor, *product});
    }
  }
  return phones;
}

std::vector<UsbPhone> read_usb_phones(std::chrono::milliseconds limit) {
  const ProgramResult listing = run_program("/usr/sbin/ioreg", {"-p", "IOUSB", "-l", "-w0"}, {}, limit);
  // A listing cut short by the time limit is no listing.
  if (listing.timed_out) return {};
  return parse_ioreg_phones(utf8_lossy(listing.out));
}

std::vector<UsbPhone> usb_phones() { return usb_phones(std::chrono::steady_clock::now()); }

std::vector<UsbPhone> usb_phones(std::chrono::steady_clock::time_point now) {
  UsbPhoneCache& cache = usb_phone_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.made) {
      const auto age = now - cache.made->first;
      // A caller may pass a time before the stored one; the negative age then counts as stale. An
      // age of exactly kUsbPhoneCacheAge is stale too.
      if (age >= std::chrono::steady_clock::duration::zero() && age < kUsbPhoneCacheAge) return cache.made->second;
    }
  }
  std::vector<UsbPhone> phones = read_usb_phones();
  std::lock_guard lock(cache.mutex);
  // Stamped with the time the caller gave, from before the listing ran, so the time spent reading
  // counts towards the age.
  cache.made.emplace(now, phones);
  return phones;
}

}  // namespace qv
