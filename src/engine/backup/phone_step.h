#pragma once
// What the backup and the scheduler need of the phone backup: the phones plugged in now, the copy
// of one phone's photos into the backup folder, and the start of a phone's own job. The phone
// backup installs these at start-up; until it does, no phone is reported, ready or started.
#include <filesystem>
#include <functional>
#include <optional>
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
  // True when the helper reports the phone (by its helper id) and has sent a catalogue with at least one entry.
  std::function<bool(const std::string& helper_id)> phone_ready;
  // Starts the phone job for the phone's key, or refuses with a sentence.
  std::function<std::optional<std::string>(const SharedJob& job, const SharedProgress& progress,
                                           const std::string& key)>
      start_phone_job;
};

void set_phone_backup_hooks(PhoneBackupHooks hooks);
PhoneBackupHooks phone_backup_hooks();

}  // namespace qv
