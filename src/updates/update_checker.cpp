#include "updates/update_checker.h"

#include <exception>
#include <thread>

#include "app/flags.h"
#include "common/local_time.h"
#include "common/task_pool.h"
#include "updates/terms_download.h"

namespace qv {

namespace {

// Clears the running flag on every way out of a check, also when something throws.
class RunningFlagGuard {
 public:
  explicit RunningFlagGuard(std::atomic<bool>& flag) : flag_(flag) {}
  ~RunningFlagGuard() { flag_.store(false); }
  RunningFlagGuard(const RunningFlagGuard&) = delete;
  RunningFlagGuard& operator=(const RunningFlagGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// The pattern with each "{}" replaced by the next value; braces inside the values stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (size_t at = 0; at < pattern.size();) {
    if (pattern.compare(at, 2, "{}") == 0 && value != values.end()) {
      out += *value++;
      at += 2;
    } else {
      out += pattern[at++];
    }
  }
  return out;
}

// True when no job runs; then update_installing is set under the same lock, so a job start
// (which tests the flag under that lock) either came before and is waited for, or refuses.
bool claim_install(const SharedJob& job) {
  std::lock_guard lock(job->mutex);
  if (job->value.running) return false;
  update_installing.store(true);
  return true;
}

// The terms step never stops the update check: all its failures are silent.
void fetch_terms_quietly(const UpdateEnvironment& env) {
  try {
    download_published_terms({env.site_address, env.terms_time_limit, env.allow_loopback_http});
  } catch (...) {
  }
}

}  // namespace

UpdateEnvironment update_environment_of_build() {
  UpdateEnvironment environment;
  environment.updater = std::make_shared<Updater>(updater_config_of_build());
  environment.site_address = QV_SITE_ADDRESS;
  environment.now_secs = [] { return now_secs(); };
  environment.sleep = [](std::chrono::seconds duration) { std::this_thread::sleep_for(duration); };
  return environment;
}

UpdateChecker::UpdateChecker(UpdateEnvironment environment) : environment_(std::move(environment)) {}

UpdateStatus UpdateChecker::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void UpdateChecker::set_status(std::string state, std::string version, std::string message) {
  std::lock_guard lock(status_mutex_);
  status_.state = std::move(state);
  status_.version = std::move(version);
  status_.message = std::move(message);
}

void UpdateChecker::set_environment(UpdateEnvironment environment) {
  std::lock_guard lock(environment_mutex_);
  environment_ = std::move(environment);
}

UpdateEnvironment UpdateChecker::environment() const {
  std::lock_guard lock(environment_mutex_);
  return environment_;
}

void UpdateChecker::check_for_update(const SharedJob& job) {
  if (running_.exchange(true)) return;
  RunningFlagGuard clear_when_done(running_);
  try {
    fetch_terms_quietly(environment());
    if (auto error = update_and_install(job)) set_status("error", "", *error);
  } catch (const std::exception& e) {
    update_installing.store(false);
    set_status("error", "", std::string("Could not check for updates: ") + e.what());
  } catch (...) {
    update_installing.store(false);
    set_status("error", "", "Could not check for updates: an unexpected failure.");
  }
}

std::optional<std::string> UpdateChecker::update_and_install(const SharedJob& job) {
  const UpdateEnvironment env = environment();
  const Updater& updater = *env.updater;
  if (!updater.can_install_updates()) {
    set_status("unavailable", "", cannot_install_updates_text);  // the same every time: nothing flickers
    return std::nullopt;
  }
  set_status("checking", "", "");

  auto checked = updater.check();
  if (const auto* error = std::get_if<UpdaterError>(&checked)) return fill("Could not check for updates: {}", {error->text});
  const int64_t answered_at = env.now_secs();
  {
    std::lock_guard lock(status_mutex_);
    status_.checked_at = answered_at;
  }
  if (std::holds_alternative<NoUpdate>(checked)) {
    set_status("current", "", "");
    return std::nullopt;
  }
  const UpdateOffer offer = std::get<UpdateOffer>(std::move(checked));
  set_status("downloading", offer.version, "");

  auto downloaded = updater.download(offer);
  if (const auto* error = std::get_if<UpdaterError>(&downloaded))
    return fill("Could not download version {}: {}", {offer.version, error->text});
  const std::string archive = std::get<std::string>(std::move(downloaded));

  while (!claim_install(job)) {
    set_status("waiting", offer.version, "");
    env.sleep(job_poll_interval);
  }
  set_status("installing", offer.version, "");
  if (auto error = updater.install(offer, archive)) {
    update_installing.store(false);
    return fill("Could not install version {}: {}", {offer.version, error->text});
  }
  if (auto error = updater.restart()) {
    // The new program is in place and starts next time; jobs must not stay refused meanwhile.
    update_installing.store(false);
    return fill("Could not restart after installing version {}: {}", {offer.version, error->text});
  }
  return std::nullopt;  // the process ends; update_installing stays set until then
}

void UpdateChecker::undo_interrupted_install() {
  if (running_.exchange(true)) return;
  RunningFlagGuard clear_when_done(running_);
  if (auto error = environment().updater->undo_interrupted_install()) set_status("error", "", error->text);
}

void UpdateChecker::run_loop(const SharedJob& job) {
  environment().sleep(first_check_delay);
  for (;;) {
    check_for_update(job);
    environment().sleep(check_interval);  // counted from the end of the check
  }
}

UpdateChecker& update_checker() {
  static UpdateChecker checker(update_environment_of_build());
  return checker;
}

UpdateStatus update_status_snapshot() { return update_checker().status(); }

void set_update_status(std::string state, std::string version, std::string message) {
  update_checker().set_status(std::move(state), std::move(version), std::move(message));
}

void check_for_update(const SharedJob& job) { update_checker().check_for_update(job); }

void update_check_loop(const SharedJob& job) { update_checker().run_loop(job); }

void undo_interrupted_install() { update_checker().undo_interrupted_install(); }

void start_update_check_thread(const AppState& state) {
  SharedJob job = state.job;
  run_detached([job] { update_check_loop(job); });
}

void set_update_restart_hook(std::function<void()> hook) {
  update_checker().environment().updater->set_restart_hook(std::move(hook));
}

nlohmann::ordered_json check_updates_now(AppState& state) {
  check_for_update(state.job);
  return update_status_json(update_status_snapshot());
}

}  // namespace qv
