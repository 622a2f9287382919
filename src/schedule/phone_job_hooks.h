#pragma once
// What the scheduler needs of the phone backup to start a phone's automatic copy. The phone
// backup installs these at start-up; until it does, no phone is ready and none is started.
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace qv {

struct PhoneJobHooks {
  // True when the helper reports the phone and has sent a catalogue with at least one entry.
  std::function<bool(const std::string& helper_id)> phone_ready;
  // Starts the phone job, or refuses with a sentence.
  std::function<std::optional<std::string>(const SharedJob& job, const SharedProgress& progress,
                                           const std::string& key)>
      start_phone_job;
};

void set_phone_job_hooks(PhoneJobHooks hooks);
PhoneJobHooks phone_job_hooks();

}  // namespace qv
