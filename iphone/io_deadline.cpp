/*
 * Keeps one deadline per thread and converts it into poll() time-outs. Scopes must end in reverse
 * order of creation, since each restores the deadline it found.
 */
#include "iphone/io_deadline.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {
thread_local std::optional<IoClock::time_point> t_deadline;
}

ScopedIoDeadline::ScopedIoDeadline(IoClock::duration limit) : previous_(t_deadline) {
  IoClock::time_point mine = IoClock::now() + limit;
  // An inner scope can shorten the limit, never extend it: 10 s inside 3 s stays 3 s.
  t_deadline = previous_ ? std::min(*previous_, mine) : mine;
}

ScopedIoDeadline::~ScopedIoDeadline() { t_deadline = previous_; }

std::optional<IoClock::time_point> current_io_deadline() { return t_deadline; }

int poll_timeout_ms() {
  if (!t_deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*t_deadline - IoClock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
}

}  // namespace qv
