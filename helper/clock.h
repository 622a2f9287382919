#pragma once
// The time source of the helper's run loop. Production runs on the steady clock; tests of the
// real binary may run it faster, and unit tests drive a manual clock of their own.
#include <chrono>

namespace qv {

using ClockTime = std::chrono::steady_clock::time_point;
using ClockSpan = std::chrono::steady_clock::duration;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockTime now() const = 0;
  // How long to really wait for this much clock time to pass.
  virtual ClockSpan real_span(ClockSpan clock_span) const = 0;
};

class SteadyClock final : public Clock {
 public:
  ClockTime now() const override;
  ClockSpan real_span(ClockSpan clock_span) const override;
};

// Runs `factor` times faster than real time, so a test of the real program waits less for its timers.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(unsigned factor);
  ClockTime now() const override;
  ClockSpan real_span(ClockSpan clock_span) const override;

 private:
  unsigned factor_;
  ClockTime origin_;
};

}  // namespace qv
