/*
 * Hands the change to the task pool and waits for its answer, turning a throw into an error text.
 */
#include "app/run_blocking.h"

#include <exception>
#include <future>
#include <memory>

#include "common/task_pool.h"

namespace qv {

std::optional<std::string> run_blocking_bool(const std::string& key, bool on, const PhoneSettingChange& change) {
  // Shared with the task, so the promise outlives its set_value call even if the waiter has
  // already returned.
  auto outcome = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = outcome->get_future();
  run_on_pool([outcome, key, on, change] {
    try {
      outcome->set_value(change(key, on));
    } catch (const std::exception& error) {
      outcome->set_value(std::string("The phone setting could not be changed: ") + error.what());
    } catch (...) {
      outcome->set_value(std::string("The phone setting could not be changed."));
    }
  });
  return answer.get();
}

}  // namespace qv
