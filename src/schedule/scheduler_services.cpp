/*
 * Connects the scheduler's services to the running program's settings, history, clock, backup job
 * and phone hooks. The scheduler loop builds this set once and uses it for every round, so the
 * entries look up current values when called.
 */
#include "app/flags.h"
#include "common/local_time.h"
#include "engine/backup/backup_job.h"
#include "engine/backup_folder/destination_online.h"
#include "schedule/scheduler.h"

namespace qv {

SchedulerServices live_scheduler_services(const SharedJob& job, const SharedProgress& progress) {
  SchedulerServices services;
  services.load_settings = load_settings;
  services.update_installing = [] { return update_installing.load(); };
  // A destination counts as reachable when its space can be read.
  services.dest_reachable = [](const Dest& dest) { return dest_space(dest).has_value(); };
  services.load_history = load_history;
  services.now = now_secs;
  // Job and progress are captured by value, so the returned services do not depend on the caller's
  // references staying valid.
  services.start_backup = [job, progress] { return start_backup_job(job, progress); };
  // Read afresh each round, so hooks installed after start-up are used.
  services.connected_phones = [] { return phone_backup_hooks().connected_phones(); };
  services.phone_ready = [](const std::string& id) { return phone_backup_hooks().phone_ready(id); };
  services.start_phone_job = [job, progress](const std::string& key) {
    return phone_backup_hooks().start_phone_job(job, progress, key);
  };
  return services;
}

}  // namespace qv
