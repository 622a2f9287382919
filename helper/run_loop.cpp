/*
 * Work waits in two places, a queue of tasks and a schedule ordered by due time, and run() drains
 * both before it sleeps. One mutex guards all of this state but is let go while a task or tick
 * runs, so either may post, add or cancel from inside. A timer exists as long as its id is in
 * timers_; schedule_ only says when to look at it next.
 */
#include "helper/run_loop.h"

#include <utility>

namespace qv {

RunLoop::RunLoop(const Clock& clock) : clock_(clock) {}

void RunLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(task));
  }
  wake_.notify_one();
}

RunLoop::TimerId RunLoop::add_timer(ClockSpan first_delay, Timer timer) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    timers_.emplace(id, std::move(timer));
    schedule_.emplace(clock_.now() + first_delay, id);
  }
  wake_.notify_one();
  return id;
}

RunLoop::TimerId RunLoop::after(ClockSpan delay, std::function<void()> task) {
  return add_timer(delay, Timer{ClockSpan::zero(), [task = std::move(task)] {
                                  task();
                                  return false;
                                }});
}

RunLoop::TimerId RunLoop::every(ClockSpan interval, Tick tick) {
  return add_timer(interval, Timer{interval, std::move(tick)});
}

void RunLoop::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  // The schedule entry stays behind; next_due_locked passes over it and take_runnable drops it
  // once it comes first.
  timers_.erase(id);
}

std::optional<ClockTime> RunLoop::next_due_locked() const {
  for (const auto& [due, id] : schedule_) {
    if (timers_.contains(id)) return due;
  }
  return std::nullopt;
}

std::optional<std::function<void()>> RunLoop::take_runnable() {
  std::lock_guard lock(mutex_);
  // A due timer gets its turn only when the queue is empty.
  if (!queued_.empty()) {
    auto task = std::move(queued_.front());
    queued_.pop_front();
    return task;
  }
  while (!schedule_.empty() && !timers_.contains(schedule_.begin()->second)) {
    schedule_.erase(schedule_.begin());
  }
  if (schedule_.empty() || schedule_.begin()->first > clock_.now()) return std::nullopt;
  auto [due, id] = *schedule_.begin();
  schedule_.erase(schedule_.begin());
  return [this, id = id, due = due] { run_timer(id, due); };
}

void RunLoop::run_timer(TimerId id, ClockTime due) {
  Tick tick;
  {
    std::lock_guard lock(mutex_);
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    // The tick is copied because it may cancel its own timer, which would destroy the stored
    // function while it runs.
    tick = found->second.tick;
  }
  bool again = tick();
  std::lock_guard lock(mutex_);
  auto found = timers_.find(id);
  if (found == timers_.end()) return;  // its own tick cancelled it
  if (again && found->second.interval > ClockSpan::zero()) {
    const ClockSpan interval = found->second.interval;
    ClockTime next = due + interval;
    // Keeps to the original beat: with interval 100, due 1000 and now 1350, next goes from 1100 to
    // 1400, as (1350 - 1100) / 100 + 1 is 3.
    if (const ClockTime now = clock_.now(); next <= now) next += interval * ((now - next) / interval + 1);
    schedule_.emplace(next, id);
  } else {
    timers_.erase(found);
  }
}

std::size_t RunLoop::run_until_idle() {
  std::size_t ran = 0;
  while (auto task = take_runnable()) {
    (*task)();
    ++ran;
  }
  return ran;
}

std::optional<ClockTime> RunLoop::next_due() const {
  std::lock_guard lock(mutex_);
  return next_due_locked();
}

void RunLoop::run() {
  for (;;) {
    run_until_idle();
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    // Checked again under the lock, since a task posted after the loop went idle has already sent
    // its wake-up and waiting now would miss it.
    if (!queued_.empty()) continue;
    auto due = next_due_locked();
    if (!due) {
      wake_.wait(lock);
      continue;
    }
    auto now = clock_.now();
    if (*due > now) wake_.wait_for(lock, clock_.real_span(*due - now));
  }
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_one();
}

}  // namespace qv
