/*
 * Finds the phone helper, starts it with pipes and hands it to the link together with a reader
 * thread. ensure_helper_running keeps the helper lock from its running check to the adoption, so
 * two callers cannot start two helpers. The start runs on another thread and shares a StartAttempt
 * with the waiting caller, which bounds how long that lock is held. A failed start ends as text in
 * the link's start_problem.
 */
#include "phone/helper/helper_start.h"

#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "common/json_record.h"
#include "common/platform_roots.h"
#include "phone/helper/helper_reader.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// Follows symbolic links, so a dangling one counts as nothing; a directory counts as something.
bool something_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The state shared by a time-limited start and the thread that performs it.
struct StartAttempt {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  // Set by the waiting caller when it gives up; from then on the thread must end the child itself.
  bool abandoned = false;
  HelperStartOutcome outcome;
};

}  // namespace

std::string helper_start_failure_text(const std::string& reason) {
  return "The phone helper could not start (" + reason + ").";
}

std::optional<fs::path> find_helper_program() {
  if (auto chosen = helper_path_override()) {
    if (something_at(*chosen)) return chosen;
    return std::nullopt;
  }
  const fs::path own = own_program_path();
  if (own.empty() || !own.has_parent_path()) return std::nullopt;
  if (fs::path beside = own.parent_path() / "qv-phone"; something_at(beside)) return beside;
#ifdef QV_BUILD_HELPER_PATH
  if (fs::path built = QV_BUILD_HELPER_PATH; something_at(built)) return built;
#endif
  return std::nullopt;
}

HelperStartOutcome locate_and_start_helper() {
  HelperStartOutcome outcome;
  const auto program = find_helper_program();
  if (!program) {
    outcome.problem = kHelperMissingText;
    return outcome;
  }
  if (const int error = start_piped(program->string(), {"watch"}, outcome.child)) {
    outcome.kind = HelperStartOutcome::Kind::failed;
    outcome.problem = helper_start_failure_text(os_error_text(error));
    return outcome;
  }
  outcome.kind = HelperStartOutcome::Kind::started;
  return outcome;
}

HelperStartOutcome start_helper_within(std::chrono::milliseconds limit, std::function<HelperStartOutcome()> start,
                                       const ThreadStarter& start_thread) {
  // Shared ownership, because after a timeout the thread still uses this state when the caller has
  // returned.
  auto attempt = std::make_shared<StartAttempt>();
  try {
    start_thread([attempt, start = std::move(start)] {
      HelperStartOutcome outcome;
      try {
        outcome = start();
      } catch (const std::exception& error) {
        outcome.kind = HelperStartOutcome::Kind::failed;
        outcome.problem = helper_start_failure_text(error.what());
      }
      // Under the mutex either `done` or `abandoned` is set first, so a started child ends up with
      // exactly one owner: the caller or this thread.
      std::unique_lock lock(attempt->mutex);
      if (attempt->abandoned) {
        lock.unlock();
        if (outcome.kind == HelperStartOutcome::Kind::started) end_helper_process(outcome.child, std::chrono::milliseconds(0));
        return;
      }
      attempt->outcome = std::move(outcome);
      attempt->done = true;
      attempt->done_changed.notify_all();
    });
  } catch (const std::exception& error) {
    return {HelperStartOutcome::Kind::failed, {}, helper_start_failure_text(error.what())};
  }
  std::unique_lock lock(attempt->mutex);
  // The condition is checked once more at the limit, so a start that finished just in time is
  // still taken.
  if (!attempt->done_changed.wait_for(lock, limit, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return {HelperStartOutcome::Kind::failed, {},
            helper_start_failure_text("it did not start within " + std::to_string(seconds) + " seconds")};
  }
  return std::move(attempt->outcome);
}

void adopt_started_helper(HelperLink& link, PipedChild child, const ThreadStarter& start_thread) {
  link.start_problem.clear();
  clear_helper_devices(link);
  link.unanswered_gets = 0;
  link.ending = false;
  // Lines still coming from an earlier helper's reader carry the old number and are dropped.
  const uint64_t generation = ++link.generation;
  // The input moves to the link; the -1 left in `child` keeps the reader from closing the same
  // descriptor again.
  link.helper_stdin.emplace(std::exchange(child.input, -1));
  try {
    start_thread([child, generation] { read_helper_events(child, generation); });
  } catch (const std::exception& error) {
    // Nobody would read its output: end it now rather than count it as running for ever.
    link.helper_stdin.reset();
    end_helper_process(child, std::chrono::milliseconds(0));
    link.start_problem = helper_start_failure_text(error.what());
  }
}

void ensure_helper_running() { ensure_helper_running(std::chrono::steady_clock::now()); }

void ensure_helper_running(std::chrono::steady_clock::time_point now) {
  auto link = lock_helper_link();
  if (link->running()) return;
  // Failed attempts count too. `now` was taken before the wait for the lock: if one attempt began
  // at 0 s and used up its 10 s, a caller that came at 3 s sees a gap of 3 s and returns, rather
  // than waiting through a second attempt.
  if (link->last_start && now - *link->last_start < kHelperRetryGap) return;
  link->last_start = now;
  HelperStartOutcome outcome = start_helper_within(kHelperStartLimit);
  if (outcome.kind != HelperStartOutcome::Kind::started) {
    link->start_problem = std::move(outcome.problem);
    return;
  }
  adopt_started_helper(*link, outcome.child);
}

}  // namespace qv
