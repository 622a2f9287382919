#include "engine/threads/ordered_tasks.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <atomic>
#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/engine/worker_starts.h"

namespace qv {
namespace {

TEST(OrderedTasks, ResultsComeInListOrderWhicheverTaskEndsFirst) {
  // Each task waits until the one after it has ended, so they end last first.
  constexpr int kCount = 4;
  std::vector<std::promise<void>> ended(kCount);
  std::vector<std::future<void>> ended_of;
  for (auto& promise : ended) ended_of.push_back(promise.get_future());
  std::mutex mutex;
  std::vector<int> end_order;
  std::vector<std::function<int()>> tasks;
  for (int i = 0; i < kCount; ++i)
    tasks.push_back([&, i] {
      if (i + 1 < kCount) ended_of[i + 1].wait();
      {
        std::lock_guard lock(mutex);
        end_order.push_back(i);
      }
      ended[i].set_value();
      return i * 10;
    });
  {
    OrderedTasks<int> running(std::move(tasks), kCount);  // a thread each, or the first would wait forever
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(running.take(i), i * 10);
  }
  EXPECT_EQ(end_order, (std::vector<int>{3, 2, 1, 0}));

  // More tasks than threads: each thread takes the next task of the list when it is free.
  std::vector<std::function<std::vector<int>()>> many;
  for (int i = 0; i < 50; ++i) many.push_back([i] { return std::vector<int>(i % 5, i); });
  OrderedTasks<std::vector<int>> few_threads(std::move(many), 3);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(few_threads.take(i), std::vector<int>(i % 5, i)) << i;
}

// The threads start no task more than twice their number beyond the one the caller takes, so the
// results held at once stay few however slowly the caller takes them.
TEST(OrderedTasks, ThreadsRunOnlyAFewTasksAheadOfTheCaller) {
  constexpr unsigned kThreads = 2;
  constexpr size_t kAhead = 2 * kThreads;
  std::atomic<size_t> caller_at{0};  // at least what the caller has taken, counting the take under way
  std::atomic<size_t> furthest_ahead{0};
  std::vector<std::function<size_t()>> tasks;
  for (size_t i = 0; i < 200; ++i)
    tasks.push_back([&, i] {
      const size_t at = caller_at.load();
      if (i >= at) furthest_ahead = std::max(furthest_ahead.load(), i - at + 1);
      return i;
    });
  OrderedTasks<size_t> running(std::move(tasks), kThreads);
  for (size_t i = 0; i < 200; ++i) {
    caller_at = i + 1;
    ASSERT_EQ(running.take(i), i);
  }
  EXPECT_LE(furthest_ahead.load(), kAhead);
}

TEST(OrderedTasks, WhatATaskThrowsReachesTheCallerWaitingForAnother) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::function<int()>> tasks{
      [released] {
        released.wait();  // still running when the caller learns of the failure
        return 0;
      },
      []() -> int { throw std::runtime_error("folder vanished"); },
      [] { return 2; },
  };
  OrderedTasks<int> running(std::move(tasks), 3);
  try {
    running.take(0);
    ADD_FAILURE() << "took a result although a task failed";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "folder vanished");
  }
  release.set_value();
}

TEST(OrderedTasks, AThreadThatCannotStartIsThrownAfterTheStartedOnesStop) {
  for (int allowed : {0, 1, 2}) {
    SCOPED_TRACE(allowed);
    std::atomic<int> ran = 0;
    std::vector<std::function<int()>> tasks;
    for (int i = 0; i < 20; ++i) tasks.push_back([&ran] { return ++ran; });
    test::LimitedWorkerStarts starts(allowed);
    try {
      OrderedTasks<int> running(std::move(tasks), 4);
      ADD_FAILURE() << "every thread started";
    } catch (const std::system_error& failure) {
      EXPECT_EQ(failure.code().value(), EAGAIN);
    }
    // A started thread left running would end the process when its handle dies with the tasks.
    EXPECT_EQ(starts.refused(), 1);
    EXPECT_LE(ran, 20);
  }
}

}  // namespace
}  // namespace qv
