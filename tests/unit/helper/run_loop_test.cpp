/*
 * Checks a loop that runs posted tasks, one-shot timers and repeating timers. Most tests move a
 * manual clock through advance(), which makes the order of calls exact; the last one uses run() on
 * a scaled clock with a real second thread. A repeating timer goes on while its callback returns
 * true.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fakes/helper/manual_clock.h"
#include "helper/run_loop.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

TEST(RunLoop, TimersRunInDueOrderAndStopWhenCancelledOrRefused) {
  ManualClock clock;
  RunLoop loop(clock);
  std::vector<std::string> ran;
  int ticks = 0;
  loop.after(3s, [&] { ran.push_back("once at 3"); });
  auto cancelled = loop.after(2s, [&] { ran.push_back("cancelled"); });
  loop.every(2s, [&] {
    ran.push_back("tick " + std::to_string(++ticks));
    return ticks < 3;
  });
  // Posted work needs no clock movement, so it comes before the ticks at 2, 4 and 6 s; the third
  // tick returns false and ends the timer.
  loop.post([&] { ran.push_back("posted"); });
  loop.cancel(cancelled);
  testing::advance(loop, clock, 20s);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "tick 1", "once at 3", "tick 2", "tick 3"}));
  EXPECT_FALSE(loop.next_due());
}

TEST(RunLoop, TickThatCancelsItselfDoesNotRunAgain) {
  ManualClock clock;
  RunLoop loop(clock);
  int ticks = 0;
  RunLoop::TimerId id = 0;
  // id is captured by reference because its value is known only after every() returns; the first
  // tick runs later, inside advance().
  id = loop.every(1s, [&] {
    ++ticks;
    loop.cancel(id);
    return true;
  });
  testing::advance(loop, clock, 10s);
  EXPECT_EQ(ticks, 1);
}

// A tick slower than its interval (a big phone's folder read on a slow machine) skips the times it
// ran past: it never keeps a timer that is due from running.
TEST(RunLoop, SlowTickSkipsTheTimesItRanPastAndStarvesNoOtherTimer) {
  ManualClock clock;
  RunLoop loop(clock);
  std::vector<std::string> ran;
  loop.every(1s, [&] {
    ran.push_back("slow at " + std::to_string(clock.now().time_since_epoch() / 1s));
    // Takes the clock from 1 to 3.5 s, so the other timer, due at 2, runs at 3.5 and prints 3.
    clock.set(clock.now() + 2500ms);
    return true;
  });
  loop.every(2s, [&] {
    ran.push_back("other at " + std::to_string(clock.now().time_since_epoch() / 1s));
    return false;
  });
  testing::advance(loop, clock, 5s);
  EXPECT_EQ(ran, (std::vector<std::string>{"slow at 1", "other at 3", "slow at 4"}));
}

TEST(RunLoop, RunWakesForTasksFromOtherThreadsAndForTimers) {
  ScaledClock clock(100);  // a 5-second timer takes 50 ms
  RunLoop loop(clock);
  bool timer_ran = false;
  loop.after(5s, [&] {
    timer_ran = true;
    // With its one timer spent, run() depends on this post from another thread to wake it.
    std::thread([&] { loop.post([&] { loop.stop(); }); }).detach();
  });
  loop.run();
  EXPECT_TRUE(timer_ran);
}

}  // namespace
}  // namespace qv
