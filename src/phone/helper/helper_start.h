#pragma once
// Starting the camera helper on demand: at most one attempt every 10 seconds, bounded in time,
// with its reader thread. Callers learn the outcome from the link's fields (helper_link.h).
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/process_runner.h"
#include "common/task_pool.h"
#include "phone/helper/helper_link.h"

namespace qv {

inline constexpr auto kHelperRetryGap = std::chrono::seconds(10);
inline constexpr auto kHelperStartLimit = std::chrono::seconds(10);

inline constexpr const char* kHelperMissingText =
    "The phone helper (qv-phone) is missing from the app. Reinstall Quorvale Backup.";
// "The phone helper could not start ({})." with the reason.
std::string helper_start_failure_text(const std::string& reason);

// Starts the helper when it is not running and no attempt was made in the last 10 seconds.
void ensure_helper_running();
void ensure_helper_running(std::chrono::steady_clock::time_point now);

// Where the helper program is: QV_HELPER_PATH alone when set; else "qv-phone" beside the running
// program, else the one in this build's own output folder. None when neither is there.
std::optional<std::filesystem::path> find_helper_program();

struct HelperStartOutcome {
  enum class Kind { started, missing, failed } kind = Kind::missing;
  PipedChild child;     // when started
  std::string problem;  // the start_problem text when not started
};
// Finds the helper and starts it with "watch".
HelperStartOutcome locate_and_start_helper();
// Runs the start on a thread of its own and waits at most `limit` for it, so the helper lock is
// never held longer; a start that finishes later is ended again and counts as failed.
HelperStartOutcome start_helper_within(std::chrono::milliseconds limit,
                                       std::function<HelperStartOutcome()> start = locate_and_start_helper,
                                       const ThreadStarter& start_thread = run_detached);

// Hands a started helper to the link and starts its reader. When no thread can be made the helper
// is ended again, the link stays not running and start_problem says why.
void adopt_started_helper(HelperLink& link, PipedChild child, const ThreadStarter& start_thread = run_detached);

}  // namespace qv
