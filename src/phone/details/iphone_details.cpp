/*
 * Answers at once with what is known of an iPhone and refreshes stale entries in the background. A
 * call copies the stored entry, and if that is missing or too old it claims the serial and hands a
 * query to the starter. The query stores its result and then gives up the claim, so a later call
 * sees the new details. State is shared by pointer between the cache and its running queries.
 */
#include "phone/details/iphone_details.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "common/local_time.h"
#include "common/task_pool.h"

namespace qv {

namespace {

constexpr int64_t kFreshAfterTrust = 120;
constexpr int64_t kFreshOtherwise = 8;

}  // namespace

bool details_fresh(const IphoneDetails& details, int64_t now) {
  // The short limit lets a phone that was unlisted or untrusted a moment ago be noticed soon after
  // that changes.
  const int64_t limit = details.reached && details.trusted ? kFreshAfterTrust : kFreshOtherwise;
  // The limit itself still counts as fresh: details of a trusted phone queried at 1000 last
  // through 1120 and are stale at 1121.
  return now - details.queried_at <= limit;
}

IphoneQueryEnvironment iphone_query_environment_of_build() {
  return {now_secs, PhoneStepLimits{}, [](std::function<void()> work) { run_on_pool(std::move(work)); }};
}

// Each lock guards its own item and is never held with another.
struct IphoneDetailsCache::State {
  explicit State(IphoneQueryEnvironment env) : environment(std::move(env)) {}

  std::mutex environment_lock;
  IphoneQueryEnvironment environment;
  std::mutex details_lock;
  std::map<std::string, IphoneDetails> details;
  mutable std::mutex queries_lock;
  std::set<std::string> queries;

  // False when the serial's query runs already.
  bool claim_query(const std::string& serial) {
    std::lock_guard guard(queries_lock);
    // Testing and claiming are one insert under one lock, so two callers cannot both start a query
    // for a serial.
    return queries.insert(serial).second;
  }
  void end_query(const std::string& serial) {
    std::lock_guard guard(queries_lock);
    queries.erase(serial);
  }
  IphoneQueryEnvironment current_environment() {
    std::lock_guard guard(environment_lock);
    return environment;
  }
  void store(const std::string& serial, IphoneDetails found) {
    std::lock_guard guard(details_lock);
    details[serial] = std::move(found);
  }
};

IphoneDetailsCache::IphoneDetailsCache(IphoneQueryEnvironment environment)
    : state_(std::make_shared<State>(std::move(environment))) {}

std::optional<IphoneDetails> IphoneDetailsCache::details(const std::string& serial, bool multiplexer_answers) {
  // Working on a copy means no lock is held while the clock or the starter runs.
  const IphoneQueryEnvironment environment = state_->current_environment();
  std::optional<IphoneDetails> known;
  {
    std::lock_guard guard(state_->details_lock);
    if (auto found = state_->details.find(serial); found != state_->details.end()) known = found->second;
  }
  const bool stale = !known || !details_fresh(*known, environment.now());
  // The claim comes last because it changes state: made before the other tests, it could be left
  // standing with no query to end it.
  if (stale && multiplexer_answers && state_->claim_query(serial)) {
    const MuxAddress address = default_mux_address();
    // The query holds its own reference to the state and copies of the clock and limits, so
    // neither the cache's end nor a new environment disturbs it.
    auto query = [state = state_, serial, address, now = environment.now, limits = environment.limits] {
      // The serial leaves the running set whatever happens, so that a later call can ask again.
      struct EndQuery {
        State& state;
        const std::string& serial;
        ~EndQuery() { state.end_query(serial); }
      } end{*state, serial};
      state->store(serial, query_iphone(serial, address, limits, now));
    };
    try {
      environment.start(std::move(query));
    } catch (...) {
      // A query that never started cannot release its claim, and without this the serial would
      // never be asked about again.
      state_->end_query(serial);
    }
  }
  // This is the copy taken before the query began, so even a starter that runs the work at once
  // does not change this call's answer.
  return known;
}

bool IphoneDetailsCache::query_running(const std::string& serial) const {
  std::lock_guard guard(state_->queries_lock);
  return state_->queries.count(serial) != 0;
}

void IphoneDetailsCache::set_environment(IphoneQueryEnvironment environment) {
  std::lock_guard guard(state_->environment_lock);
  state_->environment = std::move(environment);
}

IphoneDetailsCache& iphone_details_cache() {
  static IphoneDetailsCache cache(iphone_query_environment_of_build());
  return cache;
}

}  // namespace qv
