#include "app/job_start_end.h"

#include "app/flags.h"
#include "app/history.h"
#include "common/local_time.h"

namespace qv {

std::optional<std::string> claim_job(const SharedJob& job, const SharedProgress& progress, const std::string& kind,
                                     const std::string& phase, const std::string& busy,
                                     const std::string& phone_key) {
  {
    std::lock_guard lock(job->mutex);
    if (job->value.running) return busy;
    if (update_installing.load()) return "Quorvale Backup is installing an update. Try again in a minute.";
    Job& claimed = job->value;
    claimed = Job{};
    claimed.running = true;
    claimed.kind = kind;
    claimed.phase = phase;
    claimed.phone_key = phone_key;
    claimed.started = now_secs();
  }
  change_locked(progress, [](Progress& fresh) {
    fresh = Progress{};
    fresh.paused = next_job_starts_paused.exchange(false);
  });
  return std::nullopt;
}

void end_job_with_failure(const SharedJob& job, const std::string& text, const std::string& run_kind, bool record,
                          const std::string& dest) {
  std::lock_guard lock(job->mutex);
  job->value.running = false;
  job->value.error = text;
  if (!record) return;
  try {
    Run run;
    run.when = now_secs();
    run.ok = false;
    run.kind = run_kind;
    run.message = text;
    run.dest = dest;
    append_history(run);
  } catch (...) {
    // The job's outcome is already set; a history that cannot be written must not hide it.
  }
}

}  // namespace qv
