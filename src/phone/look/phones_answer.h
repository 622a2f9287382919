#pragma once
// The answer of the `phones` command: every phone the camera helper reports (or, when it reports
// none, every phone seen only on the USB bus), then every phone set to be copied that is away.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings.h"
#include "phone/look/phone_info.h"
#include "phone/details/usb_phones.h"

namespace qv {

struct PhoneStatus {
  std::string key;
  std::string name;
  std::string kind;
  std::string state;  // "ready", "needs_ok", "not_sharing" or "away"
  bool plugged = false;
  bool on = false;
  int64_t last_ok = 0;  // 0 unless the last copy found something
  std::string folder;   // the phone's folder in the backup; empty without a destination
  PhoneRun last;
  PhoneInfo info;
};

// Every key, in the order of the record.
nlohmann::ordered_json phone_status_json(const PhoneStatus& status);
nlohmann::ordered_json phones_json(const std::vector<PhoneStatus>& phones);

// The backup's "Phones" folder, or none without a destination.
std::optional<std::filesystem::path> phones_folder(const Settings& settings);
// "usb:05ac:12a8".
std::string usb_phone_key(const UsbPhone& phone);

// Never fails; never waits for a phone.
std::vector<PhoneStatus> list_phones();

}  // namespace qv
