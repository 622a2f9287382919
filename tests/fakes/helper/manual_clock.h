#pragma once
// A clock that moves only when a test moves it, and a way to run a loop's timers on it in order.
#include "helper/clock.h"
#include "helper/run_loop.h"

namespace qv::testing {

class ManualClock final : public Clock {
 public:
  ClockTime now() const override { return now_; }
  ClockSpan real_span(ClockSpan clock_span) const override { return clock_span; }
  void set(ClockTime time) { now_ = time; }

 private:
  ClockTime now_{};
};

// Moves the clock forward by `span`, stopping at each timer that falls due on the way to run it
// (and whatever it queues), so timers fire at their own times and in order.
void advance(RunLoop& loop, ManualClock& clock, ClockSpan span);

}  // namespace qv::testing
