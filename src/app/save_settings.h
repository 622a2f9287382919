#pragma once
// Saving the whole settings record that the page sends after every change.
#include <optional>
#include <string>

#include "app/settings.h"

namespace qv {

// The record to store: what the page sent, with the fields other writers own taken from the stored copy
// (accepted terms, phones, the backup folder's name while the destination root stays) and the
// schedule fields brought into the ranges the scheduler reads. `plan_since` is the program's own:
// `now` when the plan differs from the stored one, else the stored time, never later than `now`.
Settings settings_to_save(Settings sent, const Settings& stored, int64_t now);

// Reads, merges and writes under the settings lock. Gives nothing, or the system's write error text.
std::optional<std::string> save_settings(const Settings& sent);

}  // namespace qv
