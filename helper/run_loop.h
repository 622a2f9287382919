#pragma once
// The helper's main run loop: tasks queued from any thread, and one-shot and repeating timers,
// all run one at a time on the thread that runs the loop.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "helper/clock.h"

namespace qv {

class RunLoop {
 public:
  using TimerId = std::uint64_t;
  // A repeating timer's body; returning false stops the timer.
  using Tick = std::function<bool()>;

  explicit RunLoop(const Clock& clock);
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Queues a task to run on the loop's thread as soon as it can. Safe from any thread.
  void post(std::function<void()> task);
  // Runs the task once, `delay` after now.
  TimerId after(ClockSpan delay, std::function<void()> task);
  // Runs the tick every `interval`, the first time one interval after now. Times a tick ran past
  // are skipped, not made up, so a tick slower than its interval never keeps others from running.
  TimerId every(ClockSpan interval, Tick tick);
  // Stops a timer; an unknown or finished timer is ignored.
  void cancel(TimerId id);

  // Runs queued tasks and the timers that are due, until none is left. Returns how many ran.
  std::size_t run_until_idle();
  // When the next timer is due, if any.
  std::optional<ClockTime> next_due() const;
  // Runs until stop(), waiting for tasks and timers in between.
  void run();
  void stop();

 private:
  struct Timer {
    ClockSpan interval{};  // zero for a one-shot timer
    Tick tick;
  };
  TimerId add_timer(ClockSpan first_delay, Timer timer);
  // Takes one runnable task: a queued one first, then the earliest due timer.
  std::optional<std::function<void()>> take_runnable();
  void run_timer(TimerId id, ClockTime due);
  std::optional<ClockTime> next_due_locked() const;

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queued_;
  std::map<TimerId, Timer> timers_;
  std::multimap<ClockTime, TimerId> schedule_;  // may hold entries of cancelled timers
  TimerId next_id_ = 1;
  bool stopped_ = false;
};

}  // namespace qv
