#include "phone/job/phone_settings.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "engine/copy/name_fit.h"
#include "phone/helper/connected_phones.h"
#include "phone/copy/phone_folder_name.h"

namespace qv {
namespace {

constexpr const char* kNotPluggedIn = "That phone is not plugged in any more.";

PhoneSetting* setting_with_key(std::vector<PhoneSetting>& phones, const std::string& key) {
  const auto found = std::find_if(phones.begin(), phones.end(), [&](const PhoneSetting& p) { return p.key == key; });
  return found == phones.end() ? nullptr : &*found;
}

}  // namespace

std::string new_phone_folder_name(const std::string& phone_name, const std::vector<PhoneSetting>& phones) {
  const std::string base = phone_folder_base(phone_name);
  const auto taken = [&](const std::string& candidate) {
    return std::any_of(phones.begin(), phones.end(),
                       [&](const PhoneSetting& p) { return ascii_iequals(p.folder, candidate); });
  };
  std::string candidate = base;
  for (unsigned n = 2; taken(candidate); ++n) candidate = fit_name(base, " (" + std::to_string(n) + ")");
  return candidate;
}

PhoneSetting new_phone_setting(const ConnectedPhone& phone, bool on, const std::vector<PhoneSetting>& phones) {
  PhoneSetting setting;
  setting.key = phone.key;
  setting.name = phone.name;
  setting.kind = phone.kind;
  setting.folder = new_phone_folder_name(phone.name, phones);
  setting.on = on;
  return setting;
}

std::optional<std::string> apply_set_phone(const std::string& key, bool on) {
  // The connected phones are read before the settings lock is taken: finding them may start the
  // camera helper, and no other writer of the settings should wait for that.
  std::optional<ConnectedPhone> phone;
  Settings current = load_settings();
  if (!setting_with_key(current.phones, key)) {
    phone = connected_phone_with_key(connected_phones(), key);
    if (!phone) return kNotPluggedIn;
  }
  return update_settings([&](Settings& settings) {
    if (PhoneSetting* existing = setting_with_key(settings.phones, key)) {
      existing->on = on;
    } else if (phone) {
      settings.phones.push_back(new_phone_setting(*phone, on, settings.phones));
    }
  });
}

}  // namespace qv
