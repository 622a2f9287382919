#pragma once
// The page's commands on the job and progress records. Each holds one record's lock at a time,
// only while it copies or sets fields.
#include <nlohmann/json.hpp>

#include "app/app_state.h"

namespace qv {

inline constexpr size_t job_status_max_errors = 5;

// {job, progress}, with at most the first 5 progress errors.
nlohmann::ordered_json job_status(AppState& state);
// Pauses only a running job; the moment is noted either way so the page's stall notes do not fire.
void pause_job(AppState& state, bool on);
// Forgets the last job's outcome; changes nothing while a job runs.
void clear_job(AppState& state);

}  // namespace qv
