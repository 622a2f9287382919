/*
 * Creates the shared job and progress objects and renders each as JSON with its keys in a fixed
 * order. The two JSON functions take plain references and lock nothing themselves, so a caller
 * must keep other threads from changing the object during the call.
 */
#include "app/app_state.h"

#include <algorithm>

namespace qv {

SharedProgress new_progress() { return std::make_shared<Locked<Progress>>(); }
SharedJob new_job() { return std::make_shared<Locked<Job>>(); }
AppState new_app_state() { return AppState{new_job(), new_progress()}; }

// An unset error or result appears as null, so each key is present in every reply.
nlohmann::ordered_json job_json(const Job& job) {
  return nlohmann::ordered_json{{"running", job.running},
                                {"kind", job.kind},
                                {"phase", job.phase},
                                {"phone_key", job.phone_key},
                                {"started", job.started},
                                {"est_bytes", job.est_bytes},
                                {"est_files", job.est_files},
                                {"error", job.error ? nlohmann::ordered_json(*job.error) : nullptr},
                                {"result", job.result ? *job.result : nullptr},
                                {"folder", job.folder}};
}

// Keeps the first max_errors messages: five errors with a limit of 3 give the first three, and a
// limit of 0 gives an empty array.
nlohmann::ordered_json progress_json(const Progress& progress, size_t max_errors) {
  const size_t kept = std::min(max_errors, progress.errors.size());
  const std::vector<std::string> errors(progress.errors.begin(), progress.errors.begin() + kept);
  return nlohmann::ordered_json{{"title", progress.title},   {"done", progress.done},
                                {"total", progress.total},   {"bytes", progress.bytes},
                                {"errors", errors},          {"paused", progress.paused},
                                {"current", progress.current}, {"moved_at", progress.moved_at}};
}

}  // namespace qv
