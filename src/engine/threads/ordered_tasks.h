#pragma once
// Runs a list of tasks on a few threads while the calling thread takes their results in the
// order of the list: a walk split into parts stays in the order one thread would give. The
// threads run only a few tasks ahead of the one the caller waits for, so the results of a walk
// of millions of files are not all held at once when the caller takes them more slowly.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/hook_slot.h"

namespace qv {

// How OrderedTasks starts each of its threads. A system out of threads throws std::system_error
// here; tests put in a starter that fails that way.
using WorkerStarter = std::function<std::thread(std::function<void()>)>;
HookSlot<WorkerStarter>& worker_starter();

template <typename Result>
class OrderedTasks {
 public:
  // Threads take the tasks in list order, so the first ones are ready first. When a thread cannot
  // be started, the ones already started are stopped and waited for, and the failure is thrown.
  OrderedTasks(std::vector<std::function<Result()>> tasks, unsigned threads)
      : tasks_(std::move(tasks)), results_(tasks_.size()), ahead_(2 * std::max(threads, 1u)) {
    const size_t count = std::min<size_t>(threads, tasks_.size());
    const WorkerStarter start = worker_starter().get();
    try {
      for (size_t i = 0; i < count; ++i) workers_.push_back(start([this] { work(); }));
    } catch (...) {
      stop_and_join();
      throw;
    }
  }
  ~OrderedTasks() { stop_and_join(); }
  OrderedTasks(const OrderedTasks&) = delete;
  OrderedTasks& operator=(const OrderedTasks&) = delete;

  // Waits for task `at` and hands over its result; what a task threw is thrown here.
  Result take(size_t at) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return results_[at].has_value() || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    Result result = std::move(*results_[at]);
    results_[at].reset();
    if (at + 1 > taken_) {
      taken_ = at + 1;
      taken_changed_.notify_all();
    }
    return result;
  }

 private:
  void stop_and_join() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    taken_changed_.notify_all();
    for (auto& worker : workers_)
      if (worker.joinable()) worker.join();
  }

  void work() {
    try {
      for (size_t at = next_++; at < tasks_.size() && !stop_; at = next_++) {
        {
          // The task the caller waits for was claimed before this one, so it never waits here.
          std::unique_lock lock(mutex_);
          taken_changed_.wait(lock, [&] { return at < taken_ + ahead_ || stop_; });
          if (stop_) return;
        }
        Result result = tasks_[at]();
        std::lock_guard lock(mutex_);
        results_[at] = std::move(result);
        done_.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      done_.notify_all();
    }
  }

  std::vector<std::function<Result()>> tasks_;
  std::vector<std::optional<Result>> results_;
  std::vector<std::thread> workers_;
  std::atomic<size_t> next_ = 0;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::condition_variable taken_changed_;
  const size_t ahead_;  // tasks a thread may start beyond the one the caller waits for
  size_t taken_ = 0;    // the caller has taken every result before this one
  std::exception_ptr failure_;
};

}  // namespace qv
