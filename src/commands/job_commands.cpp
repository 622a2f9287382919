/*
 * Copies the shared job and progress records out as JSON, and sets the pause flag or resets the
 * job record, each under that record's own mutex.
 */
#include "commands/job_commands.h"

#include "common/local_time.h"

namespace qv {

nlohmann::ordered_json job_status(AppState& state) {
  nlohmann::ordered_json job;
  {
    std::lock_guard hold(state.job->mutex);
    job = job_json(state.job->value);
  }
  // Only the first few errors are copied, however many the job collected.
  nlohmann::ordered_json progress;
  {
    std::lock_guard hold(state.progress->mutex);
    progress = progress_json(state.progress->value, job_status_max_errors);
  }
  return nlohmann::ordered_json{{"job", std::move(job)}, {"progress", std::move(progress)}};
}

void pause_job(AppState& state, bool on) {
  bool running = false;
  {
    std::lock_guard hold(state.job->mutex);
    running = state.job->value.running;
  }
  std::lock_guard hold(state.progress->mutex);
  // A call with on false, or with no job running, clears the flag.
  state.progress->value.paused = on && running;
  state.progress->value.moved_at = now_millis();
}

void clear_job(AppState& state) {
  std::lock_guard hold(state.job->mutex);
  // The check and the reset share one lock, so no holder of it can mark a job running in between.
  if (!state.job->value.running) state.job->value = Job{};
}

}  // namespace qv
