/*
 * Runs the periodic check that starts a due backup or phone copy. The loop sleeps, then calls one
 * round, which loads settings and history afresh and returns after at most one start. A backup is
 * considered before phones, so a due backup puts phone copies off to a later round. Everything
 * outside the rules is reached through the services.
 */
#include "schedule/scheduler.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "schedule/schedule_rules.h"

namespace qv {
namespace {

// The lock covers just this read, so a job may still begin before the round starts its own; the
// start functions refuse then.
bool job_running(const SharedJob& job) {
  std::lock_guard lock(job->mutex);
  return job->value.running;
}

bool counted_any_file(const PhoneRun& run) { return run.files + run.kept + run.media + run.also_in_backup > 0; }

bool any_phone_on(const std::vector<PhoneSetting>& phones) {
  return std::any_of(phones.begin(), phones.end(), [](const PhoneSetting& phone) { return phone.on; });
}

}  // namespace

std::optional<std::string> due_phone_key(const std::vector<PhoneSetting>& phones,
                                         const std::vector<ConnectedPhone>& plugged,
                                         const std::function<bool(const std::string& id)>& phone_ready, int64_t now) {
  // The order of the settings decides which phone goes first. A phone that is due but not
  // connected or not ready does not hold up those after it.
  for (const PhoneSetting& phone : phones) {
    if (!phone.on) continue;
    // A copy that counted no file is treated as if there had been none, which leaves just the wait
    // after the last try.
    const int64_t last = counted_any_file(phone.last) ? recorded_time_seen_at(phone.last_ok, now) : 0;
    // Both waits must be over: a good copy 50000 seconds ago passes the first, but a try 1000
    // seconds ago still holds the phone back. Exactly 43200 or 1800 seconds still waits.
    if (now - last <= kPhoneAgeSecs || now - recorded_time_seen_at(phone.last_try, now) <= kPhoneRetrySecs) continue;
    const auto connected = std::find_if(plugged.begin(), plugged.end(),
                                        [&](const ConnectedPhone& seen) { return seen.key == phone.key; });
    if (connected != plugged.end() && phone_ready(connected->id)) return phone.key;
  }
  return std::nullopt;
}

RoundOutcome scheduler_round(const SharedJob& job, const SchedulerServices& services) {
  const Settings settings = services.load_settings();
  // The order matters: the re-mount inside dest_reachable runs only when the rest passed.
  if (job_running(job) || services.update_installing() || !settings.setup_done || !settings.dest ||
      !services.dest_reachable(*settings.dest)) {
    return RoundOutcome::skipped;
  }
  // One reading of the clock serves the whole round, so the backup and phone rules judge the same
  // instant.
  const int64_t now = services.now();
  if (decide_backup(settings, now, backup_runs(services.load_history(), now)).due) {
    // The result is not looked at: even after a refusal the round ends here and no phone is tried.
    services.start_backup();
    return RoundOutcome::backup_started;
  }
  if (!any_phone_on(settings.phones)) return RoundOutcome::nothing_due;
  const auto key = due_phone_key(settings.phones, services.connected_phones(), services.phone_ready, now);
  if (!key) return RoundOutcome::nothing_due;
  services.start_phone_job(*key);
  return RoundOutcome::phone_started;
}

void scheduler_loop(const SharedJob& job, const SharedProgress& progress) {
  const SchedulerServices services = live_scheduler_services(job, progress);
  for (;;) {
    // Sleeping first puts the first round 60 seconds after the thread starts, and a failing round
    // cannot make the loop spin.
    std::this_thread::sleep_for(std::chrono::seconds(kSchedulerPeriodSecs));
    try {
      scheduler_round(job, services);
    } catch (...) {
      // A round that fails is tried again at the next one; the thread must never end.
    }
  }
}

}  // namespace qv
