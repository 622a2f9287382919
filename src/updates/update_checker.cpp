#include "updates/update_checker.h"

#include <exception>
#include <thread>

#include "app/flags.h"
#include "common/local_time.h"
#include "common/task_pool.h"
#include "updates/terms_download.h"

namespace qv {

namespace {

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

// What the status says before any check: a build that cannot install updates knows it from the start.
UpdateStatus status_before_checks(const UpdateEnvironment& env) {
  if (env.updater && !env.updater->can_install_updates()) return {"unavailable", "", cannot_install_updates_text, 0};
  return {};
}

}  // namespace

class UpdateChecker::RunningCheck {
 public:
  explicit RunningCheck(UpdateChecker& checker) : checker_(checker), claimed_(!checker.running_.exchange(true)) {}
  ~RunningCheck() {
    if (!claimed_) return;
    {
      std::lock_guard lock(checker_.status_mutex_);
      checker_.running_.store(false);
    }
    checker_.status_changed_.notify_all();
  }
  RunningCheck(const RunningCheck&) = delete;
  RunningCheck& operator=(const RunningCheck&) = delete;

  // False when another check already runs.
  bool claimed() const { return claimed_; }

 private:
  UpdateChecker& checker_;
  const bool claimed_;
};

UpdateEnvironment update_environment_of_build() {
  UpdateEnvironment environment;
  environment.updater = std::make_shared<Updater>(updater_config_of_build());
  environment.site_address = QV_SITE_ADDRESS;
  environment.now_secs = [] { return now_secs(); };
  environment.sleep = [](std::chrono::seconds duration) { std::this_thread::sleep_for(duration); };
  return environment;
}

UpdateChecker::UpdateChecker(UpdateEnvironment environment)
    : status_(status_before_checks(environment)), environment_(std::move(environment)) {}

UpdateStatus UpdateChecker::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void UpdateChecker::set_status(std::string state, std::string version, std::string message) {
  {
    std::lock_guard lock(status_mutex_);
    status_.state = std::move(state);
    status_.version = std::move(version);
    status_.message = std::move(message);
  }
  status_changed_.notify_all();
}

void UpdateChecker::set_environment(UpdateEnvironment environment) {
  const UpdateStatus before_checks = status_before_checks(environment);
  {
    std::lock_guard lock(environment_mutex_);
    environment_ = std::move(environment);
  }
  // "unavailable" is a fact of the environment: it holds at once, and goes with it.
  const bool unavailable = status().state == "unavailable";
  if (before_checks.state == "unavailable" || unavailable)
    set_status(before_checks.state, before_checks.version, before_checks.message);
}

void UpdateChecker::wait_for_running_check() const {
  std::unique_lock lock(status_mutex_);
  status_changed_.wait(lock, [this] { return !running_.load() || status_.state == "waiting"; });
}

UpdateEnvironment UpdateChecker::environment() const {
  std::lock_guard lock(environment_mutex_);
  return environment_;
}

void UpdateChecker::check_for_update(const SharedJob& job) {
  RunningCheck check(*this);
  if (!check.claimed()) return;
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
  RunningCheck check(*this);
  if (!check.claimed()) return;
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
  update_checker().wait_for_running_check();
  return update_status_json(update_status_snapshot());
}

}  // namespace qv
