#include "shell/call_answer.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

// Stands for the window's thread: posted work waits here until the test runs it.
struct FakeWindowThread {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  CallAnswer::Post post() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(work));
    };
  }
  void run_all() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex);
        if (queue.empty()) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      work();
    }
  }
};

struct Delivered {
  std::vector<std::pair<bool, ojson>> answers;
  CallAnswer::Deliver deliver() {
    return [this](bool ok, const ojson& v) { answers.emplace_back(ok, v); };
  }
};

TEST(CallAnswer, OnlyTheFirstAnswerIsDeliveredAndOnlyOnTheWindowThread) {
  FakeWindowThread window;
  Delivered got;
  {
    auto answer = CallAnswer::create(got.deliver(), window.post());
    Resolver resolve = answer->resolver();
    std::thread worker([resolve] {
      resolve(true, ojson{{"a", 1}});
      resolve(false, "again");
    });
    worker.join();
    EXPECT_FALSE(answer->answer(false, "late"));
    EXPECT_TRUE(got.answers.empty());  // nothing until the window's thread runs
  }
  window.run_all();
  ASSERT_EQ(got.answers.size(), 1u);
  EXPECT_TRUE(got.answers[0].first);
  EXPECT_EQ(got.answers[0].second, (ojson{{"a", 1}}));
}

TEST(CallAnswer, ADroppedCallIsRefusedOnce) {
  FakeWindowThread window;
  Delivered got;
  {
    auto answer = CallAnswer::create(got.deliver(), window.post());
    Resolver copy = answer->resolver();
  }
  window.run_all();
  ASSERT_EQ(got.answers.size(), 1u);
  EXPECT_FALSE(got.answers[0].first);
  EXPECT_EQ(got.answers[0].second, kNoAnswerText);
}

// Marks which thread let go of what a delivery holds (the web view's reply, in the program).
struct HeldUntil {
  explicit HeldUntil(std::thread::id* released_on) : released_on(released_on) {}
  ~HeldUntil() { *released_on = std::this_thread::get_id(); }
  std::thread::id* released_on;
};

void on_worker(std::function<void()> work) { std::thread(std::move(work)).join(); }

// Whatever the delivery holds is let go on the window's thread once it ran, even when the call
// itself is answered, or dropped, on a worker's thread.
TEST(CallAnswer, WhatTheDeliveryHoldsIsLetGoOnTheWindowThread) {
  for (bool answered : {true, false}) {
    FakeWindowThread window;
    Delivered got;
    std::thread::id released_on;
    Resolver resolve;
    {
      auto held = std::make_shared<HeldUntil>(&released_on);
      resolve = CallAnswer::create([held, deliver = got.deliver()](bool ok, const ojson& v) { deliver(ok, v); },
                                   window.post())
                    ->resolver();
    }
    if (answered) on_worker([&] { resolve(true, 1); });
    if (answered) window.run_all();  // delivered while a worker still holds the call
    on_worker([&] { resolve = nullptr; });
    window.run_all();
    EXPECT_EQ(got.answers.size(), 1u);
    EXPECT_EQ(released_on, std::this_thread::get_id()) << (answered ? "answered" : "dropped");
  }
}

TEST(CallAnswer, EnvelopeCarriesTheOutcomeAndSurvivesInvalidText) {
  EXPECT_EQ(answer_envelope(true, nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_envelope(false, "Command x not found"), R"({"ok":false,"value":"Command x not found"})");
  EXPECT_EQ(answer_envelope(true, std::string("a\xff")), "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace qv
