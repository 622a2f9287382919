#include "common/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/free_memory.h"

namespace qv {

namespace {

void run_catching(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    // Dropped, as promised: the work reports its own outcome.
  }
}

}  // namespace

struct TaskPool::State {
  explicit State(std::chrono::milliseconds limit) : idle_limit(limit) {}

  const std::chrono::milliseconds idle_limit;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool closing = false;
};

TaskPool::TaskPool(std::chrono::milliseconds idle_limit) : state_(std::make_shared<State>(idle_limit)) {}

TaskPool::~TaskPool() {
  std::lock_guard lock(state_->mutex);
  state_->closing = true;
  state_->wake.notify_all();
}

void TaskPool::run(std::function<void()> work) {
  std::unique_lock lock(state_->mutex);
  state_->queue.push_back(std::move(work));
  if (state_->queue.size() <= state_->idle) {
    state_->wake.notify_one();
    return;
  }
  try {
    std::thread([state = state_] { worker_loop(state); }).detach();
    ++state_->threads;
  } catch (const std::system_error&) {
    // No new thread: a busy worker takes the work when it is free. With none, nobody would.
    if (state_->threads == 0) {
      state_->queue.pop_back();
      throw;
    }
  }
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::size_t TaskPool::idle_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle;
}

void TaskPool::worker_loop(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->idle;
    const bool has_work = state->wake.wait_for(lock, state->idle_limit,
                                               [&] { return !state->queue.empty() || state->closing; });
    --state->idle;
    if (!has_work || state->queue.empty()) {
      --state->threads;
      return;
    }
    auto work = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    run_catching(work);
    work = nullptr;  // its captures die outside the lock
    lock.lock();
  }
}

void run_on_pool(std::function<void()> work) {
  // Never destroyed: detached workers may still use it while the process exits.
  static TaskPool& pool = *new TaskPool();
  pool.run(std::move(work));
}

void run_detached(std::function<void()> work) {
  std::thread([work = std::move(work)] {
    run_catching(work);
    // A detached thread is a job's (the threads that never end aside): what the job freed goes back
    // to the system instead of waiting in the allocator for the next run.
    give_back_free_memory();
  }).detach();
}

}  // namespace qv
