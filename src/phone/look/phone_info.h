#pragma once
// What the Phones screen shows of one phone: its maker, model, system and plug, whether the system's
// iPhone service answers and the phone trusts this computer, the last look at it and how much of it
// is in the backup. Built from caches only: it never waits for a phone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/backup/phone_step.h"
#include "phone/details/iphone_details.h"
#include "phone/copy/phone_media.h"

namespace qv {

struct PhoneInfo {
  std::string brand;       // brand_key of the phone
  std::string model;       // iPhones: from the model table once read; others: the friendly name
  std::string model_code;  // iPhones: ProductType once read; others: the label when it differs from the name
  std::string os;          // "iOS {}" or empty
  std::string connector;   // "Lightning", "USB-C" or empty
  bool fast_usb = false;
  bool apple_service = false;  // the multiplexer answers
  bool apple_driver = false;   // brand "apple"
  bool apple_reached = false;  // the last query found the phone
  int8_t trusted = -1;         // -1 not known, 0 no pairing record, 1 a pairing record was read
  std::optional<PhoneLook> look;
  uint64_t on_drive_files = 0;
  uint64_t on_drive_bytes = 0;
  std::string icloud_photos;  // an "iCloud Photos" folder inside Pictures, or empty
};

// Every key, in the order of the record; `trusted` as a number, `look` as null when there is none.
nlohmann::ordered_json phone_info_json(const PhoneInfo& info);

// Where phone_info learns about iPhones; the process's own probe and cache unless a test gives others.
struct PhoneInfoSources {
  std::function<bool()> multiplexer_running;
  IphoneDetailsCache* iphone = nullptr;
};
PhoneInfoSources process_phone_info_sources();

// May start one background query for an iPhone; never waits for it.
PhoneInfo phone_info(const ConnectedPhone& phone);
PhoneInfo phone_info(const ConnectedPhone& phone, const PhoneInfoSources& sources);

// The first Pictures folder (the user's default folders, then the home folder's) holding a folder
// "iCloud Photos": that folder's path; else empty.
std::string icloud_photos_folder();

}  // namespace qv
