#pragma once
// What the backup needs of the phone backup: the phones plugged in now and the copy of one
// phone's photos into the backup folder. The phone backup installs these at start-up; until it
// does, no phone is reported and nothing is copied.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/settings.h"

namespace qv {

// One phone that the camera helper reports.
struct ConnectedPhone {
  std::string id;      // the helper's id of the phone
  std::string key;     // "mac-" + id, equal to the key of its PhoneSetting
  std::string name;
  std::string brand;
  std::string kind;    // "iphone" or "android"
  std::string label;
  std::string serial;
};

struct PhoneBackupHooks {
  std::function<std::vector<ConnectedPhone>()> connected_phones;
  std::function<PhoneRun(const std::filesystem::path& backup_folder, const PhoneSetting& setting,
                         const ConnectedPhone& phone, const SharedProgress& progress)>
      copy_phone_into_backup;
};

void set_phone_backup_hooks(PhoneBackupHooks hooks);
PhoneBackupHooks phone_backup_hooks();

}  // namespace qv
