#include "fakes/app/command_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/dispatcher.h"

namespace qv::test {

std::string CommandReply::refusal() const {
  if (ok || !value.is_string()) return {};
  return value.get<std::string>();
}

struct PendingCall::Outcome {
  std::mutex lock;
  std::condition_variable changed;
  bool dispatched = false;
  CommandReply reply;
  int answers = 0;
};

// The stand-in for the window's thread: runs posted work one piece at a time, in order.
struct CommandHarness::Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  bool stopping = false;
  std::atomic<int> surplus_answers{0};
  std::thread window_thread;

  void post(std::function<void()> work) {
    std::lock_guard hold(lock);
    queue.push_back(std::move(work));
    changed.notify_one();
  }

  void run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      work();
    }
  }
};

CommandHarness::CommandHarness(AppState state) : state_(std::move(state)), shared_(std::make_shared<Shared>()) {
  shared_->window_thread = std::thread([shared = shared_] { shared->run(); });
}

CommandHarness::~CommandHarness() {
  {
    std::lock_guard hold(shared_->lock);
    shared_->stopping = true;
    shared_->changed.notify_one();
  }
  shared_->window_thread.join();
  EXPECT_EQ(shared_->surplus_answers.load(), 0) << "a command answered more than once";
}

PendingCall CommandHarness::send(std::string_view name, nlohmann::ordered_json args) {
  auto outcome = std::make_shared<PendingCall::Outcome>();
  CommandMessage message;
  message.name = std::string(name);
  message.args = std::move(args);
  message.resolve = [outcome, shared = shared_](bool ok, nlohmann::ordered_json value) {
    std::lock_guard hold(outcome->lock);
    if (++outcome->answers > 1) {
      ++shared->surplus_answers;
      return;
    }
    outcome->reply.answered = true;
    outcome->reply.ok = ok;
    outcome->reply.value = std::move(value);
    outcome->changed.notify_all();
  };
  shared_->post([outcome, state = state_, message = std::move(message)]() mutable {
    const std::string name = message.name;
    AppState window_state = state;
    const bool found = dispatch_command(window_state, std::move(message));
    std::lock_guard hold(outcome->lock);
    outcome->dispatched = true;
    outcome->reply.found = found;
    if (!found) {
      outcome->reply.answered = true;
      outcome->reply.ok = false;
      outcome->reply.value = "Command " + name + " not found";
    }
    outcome->changed.notify_all();
  });
  return PendingCall(std::move(outcome));
}

CommandReply CommandHarness::call(std::string_view name, nlohmann::ordered_json args, std::chrono::milliseconds limit) {
  return send(name, std::move(args)).wait(limit);
}

CommandReply PendingCall::wait(std::chrono::milliseconds limit) const {
  std::unique_lock hold(outcome_->lock);
  outcome_->changed.wait_for(hold, limit, [&] { return outcome_->dispatched && outcome_->reply.answered; });
  return outcome_->reply;
}

}  // namespace qv::test
