#pragma once
// The iPhone details of every phone asked about since the program started, by normalised serial,
// and the background queries that fill them: at most one per serial at a time, never waited for.
// Entries are never removed; a later query replaces one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "phone/details/iphone_query.h"
#include "phone/details/timed_steps.h"

namespace qv {

// The details may be used without asking again: for 120 seconds after a query that reached a
// phone that trusts this computer, for 8 seconds after any other.
bool details_fresh(const IphoneDetails& details, int64_t now);

// What the queries use; tests give their own clock, limits and starter.
struct IphoneQueryEnvironment {
  std::function<int64_t()> now;  // Unix seconds
  PhoneStepLimits limits;
  // Runs the query's work without waiting for it.
  std::function<void(std::function<void()>)> start;
};

// The wall clock, the real limits and the task pool.
IphoneQueryEnvironment iphone_query_environment_of_build();

class IphoneDetailsCache {
 public:
  explicit IphoneDetailsCache(IphoneQueryEnvironment environment);

  // A copy of the serial's details, stale ones included. When there are none or they are stale and
  // the multiplexer answers, the serial's query starts unless it runs already.
  std::optional<IphoneDetails> details(const std::string& serial, bool multiplexer_answers);
  bool query_running(const std::string& serial) const;
  // Tests: the clock, limits and starter of the queries that start from now on.
  void set_environment(IphoneQueryEnvironment environment);

 private:
  struct State;  // shared with the queries that run, which may outlive the cache
  std::shared_ptr<State> state_;
};

// The process-wide cache, made with the environment of the build on first use.
IphoneDetailsCache& iphone_details_cache();

}  // namespace qv
