#pragma once
// The one place where a phone's setting is made, and where its automatic copying is switched.
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "engine/backup/phone_step.h"

namespace qv {

// Switches the phone's `on`; a phone without a setting gets one, made from the connected phone
// with that key. Gives nothing, or "That phone is not plugged in any more." or the settings
// file's write error. Reads the connected phones, so it belongs on the task pool.
std::optional<std::string> apply_set_phone(const std::string& key, bool on);

// The folder name of a new phone: its cleaned name ("Phone" when that is empty), with " (2)",
// " (3)", … while a stored phone has that folder (A to Z compared without case).
std::string new_phone_folder_name(const std::string& phone_name, const std::vector<PhoneSetting>& phones);

PhoneSetting new_phone_setting(const ConnectedPhone& phone, bool on, const std::vector<PhoneSetting>& phones);

}  // namespace qv
