#pragma once
// The start and the failed end that every job shares: a job is claimed under one hold of the job
// lock, so two starts never both succeed, and a failed job's run is in the history by the time the
// page sees the job end.
#include <optional>
#include <string>

#include "app/app_state.h"

namespace qv {

// Refuses with `busy` while a job runs, or with the installing sentence while an update installs;
// otherwise makes the job a running one of this kind and phase (of the phone with this key, for a
// phone job) and gives the progress a fresh record.
std::optional<std::string> claim_job(const SharedJob& job, const SharedProgress& progress, const std::string& kind,
                                     const std::string& phase, const std::string& busy,
                                     const std::string& phone_key = {});

// Ends the job with the sentence as its error and, when `record`, appends a failed run of the kind
// (for the destination root `dest`, when the job knew it) while the job lock is held. A history that
// cannot be written does not hide the outcome.
void end_job_with_failure(const SharedJob& job, const std::string& text, const std::string& run_kind,
                          bool record = true, const std::string& dest = "");

// Runs the change on the record under its lock.
template <typename T, typename Change>
void change_locked(const std::shared_ptr<Locked<T>>& record, Change&& change) {
  std::lock_guard lock(record->mutex);
  change(record->value);
}

}  // namespace qv
