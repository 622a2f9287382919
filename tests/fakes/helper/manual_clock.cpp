/*
 * Steps the clock from one due timer to the next, asking again after each run because a timer may
 * queue another within the span.
 */
#include "fakes/helper/manual_clock.h"

namespace qv::testing {

void advance(RunLoop& loop, ManualClock& clock, ClockSpan span) {
  const ClockTime target = clock.now() + span;
  loop.run_until_idle();
  for (auto due = loop.next_due(); due && *due <= target; due = loop.next_due()) {
    // An overdue timer runs at the present time; the clock never steps back for it.
    if (*due > clock.now()) clock.set(*due);
    loop.run_until_idle();
  }
  clock.set(target);
  loop.run_until_idle();
}

}  // namespace qv::testing
