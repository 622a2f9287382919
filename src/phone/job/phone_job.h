#pragma once
// The phone job: the copy of one phone's photos as the application's one running job (kind
// "phone"), started by the "Back up this phone now" button or by the scheduler.
#include <optional>
#include <string>

#include "app/app_state.h"
#include "common/task_pool.h"
#include "phone/copy/phone_copy.h"

namespace qv {

// Refuses while a job runs or an update installs; otherwise marks the phone job as running, resets
// the progress and starts the job thread. Gives nothing, or the refusal. When no thread can be
// made the job ends at once as failed and the start is refused with that sentence.
std::optional<std::string> start_phone_job(const SharedJob& job, const SharedProgress& progress, const std::string& key,
                                           const ThreadStarter& start_thread = run_detached,
                                           const PhoneCopyLimits& limits = {});

// The body of the job thread. Always ends the job with a result or an error, and records one run
// in the history.
void run_phone_backup(const std::string& key, const SharedJob& job, const SharedProgress& progress,
                      const PhoneCopyLimits& limits = {});

}  // namespace qv
