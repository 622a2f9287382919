#pragma once
// A time limit for the blocking I/O of the calling thread. Every wait of the iPhone link (connect,
// read, write) ends with a time-out error once the innermost active limit has passed; callers use it
// to bound one protocol step, then drop the step's connections.
#include <chrono>
#include <optional>

namespace qv {

using IoClock = std::chrono::steady_clock;

class ScopedIoDeadline {
 public:
  explicit ScopedIoDeadline(IoClock::duration limit);
  ~ScopedIoDeadline();
  ScopedIoDeadline(const ScopedIoDeadline&) = delete;
  ScopedIoDeadline& operator=(const ScopedIoDeadline&) = delete;

 private:
  std::optional<IoClock::time_point> previous_;
};

// The current thread's deadline, if any.
std::optional<IoClock::time_point> current_io_deadline();
// Milliseconds to wait in poll(): -1 without a deadline, 0 once it has passed.
int poll_timeout_ms();

}  // namespace qv
