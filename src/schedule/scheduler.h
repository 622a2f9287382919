#pragma once
// The scheduler thread: every 60 seconds it starts a backup that is due, or else the automatic
// copy of one plugged-in phone that is due. It never runs two jobs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/history.h"
#include "app/settings.h"
#include "engine/backup/phone_step.h"

namespace qv {

inline constexpr int64_t kSchedulerPeriodSecs = 60;
// A phone that copied something is due again after this long.
inline constexpr int64_t kPhoneAgeSecs = 43200;
// No automatic phone copy within this long after the last try.
inline constexpr int64_t kPhoneRetrySecs = 1800;

// What one round reads and starts; tests replace each piece.
struct SchedulerServices {
  std::function<Settings()> load_settings;
  std::function<bool()> update_installing;
  std::function<bool(const Dest& dest)> dest_reachable;
  std::function<std::vector<Run>()> load_history;
  std::function<int64_t()> now;
  // Both starts refuse (and are ignored) when a job began meanwhile.
  std::function<std::optional<std::string>()> start_backup;
  std::function<std::vector<ConnectedPhone>()> connected_phones;
  std::function<bool(const std::string& id)> phone_ready;
  std::function<std::optional<std::string>(const std::string& key)> start_phone_job;
};

enum class RoundOutcome { skipped, backup_started, phone_started, nothing_due };

// One round after the sleep: skip when a job runs, an update installs, setup is unfinished or the
// destination is away; else start a due backup, or else the first phone whose copy is due.
RoundOutcome scheduler_round(const SharedJob& job, const SchedulerServices& services);

// The first phone of the settings whose automatic copy is due, or nothing.
std::optional<std::string> due_phone_key(const std::vector<PhoneSetting>& phones,
                                         const std::vector<ConnectedPhone>& plugged,
                                         const std::function<bool(const std::string& id)>& phone_ready, int64_t now);

// The services of the running program.
SchedulerServices live_scheduler_services(const SharedJob& job, const SharedProgress& progress);

// The thread body: never returns.
[[noreturn]] void scheduler_loop(const SharedJob& job, const SharedProgress& progress);

}  // namespace qv
