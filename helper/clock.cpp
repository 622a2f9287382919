/*
 * Supplies run-loop time, either real or sped up from a fixed origin.
 */
#include "helper/clock.h"

#include <algorithm>

namespace qv {

ClockTime SteadyClock::now() const { return std::chrono::steady_clock::now(); }

ClockSpan SteadyClock::real_span(ClockSpan clock_span) const { return clock_span; }

// A factor of 0 becomes 1, which keeps real_span from dividing by zero.
ScaledClock::ScaledClock(unsigned factor)
    : factor_(std::max(1u, factor)), origin_(std::chrono::steady_clock::now()) {}

ClockTime ScaledClock::now() const {
  return origin_ + (std::chrono::steady_clock::now() - origin_) * factor_;
}

// With factor 10, 500 ms of clock time is a 50 ms wait.
ClockSpan ScaledClock::real_span(ClockSpan clock_span) const { return clock_span / factor_; }

}  // namespace qv
