#pragma once
// The update checker: 20 seconds after start and then 6 hours after each check ends, it stores
// newer published terms of use, then asks the updater component for a newer version, downloads it,
// waits until no job runs and installs it. One process-wide status tells the page what happens.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "updates/update_status.h"
#include "updates/updater.h"

namespace qv {

// What a check uses; tests put a loopback site, a fake clock and a fake sleeper here.
struct UpdateEnvironment {
  std::shared_ptr<Updater> updater;
  std::string site_address;                                         // for the terms of use
  std::chrono::milliseconds terms_time_limit{std::chrono::seconds(25)};
  bool allow_loopback_http = false;                                 // tests only
  std::function<int64_t()> now_secs;                                // Unix seconds
  std::function<void(std::chrono::seconds)> sleep;
};

// The environment of this build: the real site, clock and sleep.
UpdateEnvironment update_environment_of_build();

inline constexpr std::chrono::seconds first_check_delay{20};
inline constexpr std::chrono::seconds check_interval{21'600};
inline constexpr std::chrono::seconds job_poll_interval{20};

class UpdateChecker {
 public:
  // A build that cannot install updates says so from the start, before any check.
  explicit UpdateChecker(UpdateEnvironment environment);

  UpdateStatus status() const;
  // Replaces the three texts; checked_at stays.
  void set_status(std::string state, std::string version, std::string message);

  // One whole check: terms, then update_and_install. Returns at once when a check already runs.
  // Never throws; whatever goes wrong ends in the status.
  void check_for_update(const SharedJob& job);
  // The updater part of a check: nothing on success, else the error text for the status.
  std::optional<std::string> update_and_install(const SharedJob& job);
  // Puts back what an install cut short left half done, unless a check runs (its install does
  // that first). A failure shows as the status "error".
  void undo_interrupted_install();
  // Waits until no check runs, or until the one that runs waits for a job (which may take hours):
  // a click that met the automatic check gets that check's answer.
  void wait_for_running_check() const;
  // The body of the update-check thread: the checks; returns only if the sleeper throws (tests
  // stop it so).
  void run_loop(const SharedJob& job);

  // Tests and the shell's start-up: the environment for the next checks, and whether it can
  // install updates at all.
  void set_environment(UpdateEnvironment environment);
  UpdateEnvironment environment() const;

 private:
  // Claims the one check that may run, and tells its end to every waiter, also when it throws.
  class RunningCheck;

  mutable std::mutex status_mutex_;
  mutable std::condition_variable status_changed_;
  UpdateStatus status_;
  std::atomic<bool> running_{false};  // stored under status_mutex_, so a waiter never misses its end
  mutable std::mutex environment_mutex_;
  UpdateEnvironment environment_;
};

// The process-wide checker, made with the environment of the build on first use.
UpdateChecker& update_checker();

// The operations of the process-wide checker.
UpdateStatus update_status_snapshot();
void set_update_status(std::string state, std::string version, std::string message);
void check_for_update(const SharedJob& job);
void update_check_loop(const SharedJob& job);
// Start-up calls this before anything runs the files beside the program: the process-wide
// checker's undo_interrupted_install. It never waits: while another copy of the program installs
// or undoes, it leaves that copy's files alone.
void undo_interrupted_install();

// Start-up's setup hook calls this once: a detached thread that runs update_check_loop.
void start_update_check_thread(const AppState& state);
// How the program restarts after an update (the shell closes its window first).
void set_update_restart_hook(std::function<void()> hook);

// Body of the command check_updates_now: a whole check on this (pool) thread, or the end of the one
// already running (unless it waits for a job), then the status.
nlohmann::ordered_json check_updates_now(AppState& state);

}  // namespace qv
