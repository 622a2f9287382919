#include "phone/look/phones_answer.h"

#include <cstdio>

#include "engine/backup_folder/destination.h"
#include "phone/details/brand_key.h"
#include "phone/helper/connected_phones.h"
#include "phone/helper/helper_link.h"
#include "phone/details/multiplexer_probe.h"
#include "phone/copy/phone_folder_name.h"
#include "phone/details/phone_makers.h"
#include "phone/details/phone_text.h"

namespace qv {

namespace {

using ojson = nlohmann::ordered_json;

// A copy counts as good only when it found something; the scheduler counts the same way.
int64_t good_copy_time(const PhoneSetting& setting) {
  const PhoneRun& last = setting.last;
  return last.files + last.media + last.kept + last.also_in_backup != 0 ? setting.last_ok : 0;
}

const PhoneSetting* setting_for(const Settings& settings, const std::string& key) {
  for (const PhoneSetting& setting : settings.phones)
    if (setting.key == key) return &setting;
  return nullptr;
}

PhoneStatus helper_phone_status(const ConnectedPhone& phone, const PhoneSetting* setting,
                                const std::optional<std::filesystem::path>& phones) {
  PhoneStatus status;
  status.key = phone.key;
  const std::string& name = setting != nullptr ? setting->name : phone.name;
  status.name = phone_text(name);
  status.kind = phone.kind;
  status.state = phone_ready(phone.id) ? "ready" : "needs_ok";
  status.plugged = true;
  status.on = setting != nullptr && setting->on;
  status.last_ok = setting != nullptr ? good_copy_time(*setting) : 0;
  status.folder = phone_folder_path(phones, name, setting != nullptr ? setting->folder : "");
  if (setting != nullptr) status.last = setting->last;
  status.info = phone_info(phone);
  return status;
}

PhoneStatus usb_phone_status(const UsbPhone& usb) {
  PhoneStatus status;
  status.key = usb_phone_key(usb);
  status.kind = usb.vid == kAppleVendorId ? "iphone" : "android";
  const std::string maker = vendor_name(usb.vid, "");
  status.name = status.kind == "iphone" ? "iPhone" : maker + " phone";
  status.state = "not_sharing";
  status.plugged = true;
  ConnectedPhone seen;
  seen.id = status.key;
  seen.key = status.key;
  seen.brand = maker;
  seen.kind = status.kind;
  status.info.brand = brand_key(seen);
  if (status.kind == "iphone") {
    status.info.apple_driver = true;
    status.info.apple_service = usbmuxd_running();
  }
  return status;
}

PhoneStatus away_phone_status(const PhoneSetting& setting, const std::optional<std::filesystem::path>& phones) {
  PhoneStatus status;
  status.key = setting.key;
  status.name = phone_text(setting.name);
  status.kind = setting.kind;
  status.state = "away";
  status.on = true;
  status.last_ok = good_copy_time(setting);
  status.folder = phone_folder_path(phones, setting.name, setting.folder);
  status.last = setting.last;
  status.info.brand = setting.kind == "iphone" ? "apple" : "android";
  return status;
}

}  // namespace

ojson phone_status_json(const PhoneStatus& status) {
  return ojson{{"key", status.key},         {"name", status.name},
               {"kind", status.kind},       {"state", status.state},
               {"plugged", status.plugged}, {"on", status.on},
               {"last_ok", status.last_ok}, {"folder", status.folder},
               {"last", phone_run_json(status.last)}, {"info", phone_info_json(status.info)}};
}

ojson phones_json(const std::vector<PhoneStatus>& phones) {
  ojson list = ojson::array();
  for (const PhoneStatus& status : phones) list.push_back(phone_status_json(status));
  return list;
}

std::optional<std::filesystem::path> phones_folder(const Settings& settings) {
  if (!settings.dest) return std::nullopt;
  return backup_folder_path(*settings.dest) / kPhonesFolderName;
}

std::string usb_phone_key(const UsbPhone& phone) {
  char key[16];
  std::snprintf(key, sizeof key, "usb:%04x:%04x", phone.vid, phone.pid);
  return key;
}

std::vector<PhoneStatus> list_phones() {
  const Settings settings = load_settings();
  const std::vector<ConnectedPhone> phones = connected_phones();
  const std::optional<std::filesystem::path> phones_dir = phones_folder(settings);
  std::vector<PhoneStatus> list;
  if (!phones.empty()) {
    for (const ConnectedPhone& phone : phones)
      list.push_back(helper_phone_status(phone, setting_for(settings, phone.key), phones_dir));
  } else {
    for (const UsbPhone& usb : usb_phones()) list.push_back(usb_phone_status(usb));
  }
  for (const PhoneSetting& setting : settings.phones) {
    if (!setting.on || connected_phone_with_key(phones, setting.key)) continue;
    list.push_back(away_phone_status(setting, phones_dir));
  }
  return list;
}

}  // namespace qv
