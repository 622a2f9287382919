/*
 * Puts times into plain nanosecond counts that can be compared and rounded.
 */
#include "engine/copy/drive_clock.h"

namespace qv {

int64_t time_ns(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

int64_t now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return time_ns(now);
}

int64_t floor_to_step(int64_t time, int64_t step) {
  if (step <= 1) return time;
  const int64_t rest = time % step;
  // The remainder keeps the time's sign: -3 by step 2 leaves -1, giving -4.
  return rest < 0 ? time - rest - step : time - rest;
}

}  // namespace qv
