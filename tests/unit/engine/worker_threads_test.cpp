/*
 * Checks that the number of worker threads follows the cores the calling thread may run on, from
 * one up to four.
 */
#include "engine/threads/worker_threads.h"

#include <sched.h>

#include <thread>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(WorkerThreads, FollowTheCoresUpToFour) {
  const struct {
    unsigned cores, threads;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
  for (const auto& c : cases) EXPECT_EQ(worker_threads_for(c.cores), c.threads) << c.cores << " cores";
}

// The affinity is the calling thread's, as taskset sets it for a whole process.
TEST(WorkerThreads, CountOnlyTheCoresTheProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;

  unsigned cores = 0, threads = 0;
  // A thread of its own takes the narrowed affinity, so the test's thread keeps its cores for
  // later tests.
  std::thread limited([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // On failure both counts stay 0 and the checks after the join fail.
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    cores = usable_cores();
    threads = worker_threads();
  });
  limited.join();
  EXPECT_EQ(cores, 1u);
  EXPECT_EQ(threads, 1u);
}

}  // namespace
}  // namespace qv
