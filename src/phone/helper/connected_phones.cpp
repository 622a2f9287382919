/*
 * Turns the helper's device records into the phone records the rest of the program uses.
 * connected_phones copies them under the helper lock, so the list it returns stays usable after
 * the lock is gone, though it no longer follows changes. Lookup by key works on such a list and
 * takes no lock.
 */
#include "phone/helper/connected_phones.h"

#include <algorithm>

#include "common/text.h"
#include "phone/helper/helper_start.h"
#include "phone/details/phone_makers.h"
#include "phone/details/phone_text.h"

namespace qv {
namespace {

bool says_ipad(const std::string& text) { return lower_unicode(text).find("ipad") != std::string::npos; }

std::string display_name(const HelperDevice& device) {
  // The phone's own name wins, with a Galaxy model name in its place where one is known. An
  // unnamed device of kind "iphone" whose product is "iPad13,4" becomes "iPad".
  if (!device.name.empty()) return galaxy_model_name(device.name).value_or(device.name);
  if (device.kind == "iphone") return says_ipad(device.product) ? "iPad" : "iPhone";
  return "Android phone";
}

}  // namespace

ConnectedPhone connected_phone_from(const HelperDevice& device) {
  ConnectedPhone phone;
  phone.id = device.id;
  phone.key = "mac-" + device.id;
  // A phone names itself: its name goes into sentences, the history and the settings only bounded
  // and without control characters.
  phone.name = phone_text(display_name(device));
  phone.brand = vendor_name(device.vid, device.kind);
  phone.kind = device.kind;
  // Adds the device type only where the name lacks it: "Holiday" with an iPad product becomes
  // "Holiday iPad", while "My iPad" stays.
  phone.label = phone_text(says_ipad(device.product) && !says_ipad(device.name) ? device.name + " iPad" : device.name);
  phone.serial = device.serial;
  return phone;
}

bool compare_phones(const ConnectedPhone& a, const ConnectedPhone& b) { return a.name < b.name; }

std::vector<ConnectedPhone> connected_phones() {
  ensure_helper_running();
  auto link = lock_helper_link();
  std::vector<ConnectedPhone> phones;
  phones.reserve(link->devices.size());
  for (const auto& [id, device] : link->devices) phones.push_back(connected_phone_from(device));
  // Stable, so phones with the same name keep the order of the device map and do not swap places
  // between calls.
  std::stable_sort(phones.begin(), phones.end(), compare_phones);
  return phones;
}

std::optional<ConnectedPhone> connected_phone_with_key(const std::vector<ConnectedPhone>& phones,
                                                       const std::string& key) {
  const auto found = std::find_if(phones.begin(), phones.end(), [&](const ConnectedPhone& p) { return p.key == key; });
  if (found == phones.end()) return std::nullopt;
  return *found;
}

}  // namespace qv
