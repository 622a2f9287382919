#pragma once
// Clocks for report tests: time moves only when the test says so, or by a fixed step at every
// look at the monotonic clock (to make a walk pass its time limit without waiting).
#include <chrono>
#include <cstdint>
#include <mutex>

#include "report/report_clock.h"

namespace qv::test {

class FakeReportClock : public ReportClock {
 public:
  explicit FakeReportClock(int64_t unix_secs = 1797422400);  // 2026-12-16 12:00 UTC

  std::chrono::steady_clock::time_point monotonic() const override;
  int64_t unix_secs() const override;

  // Moves both clocks forward.
  void advance(std::chrono::seconds by);
  // Every later look at the monotonic clock moves it forward by `step` afterwards.
  void set_step(std::chrono::milliseconds step);

 private:
  mutable std::mutex mutex_;
  mutable std::chrono::steady_clock::time_point monotonic_;
  std::chrono::milliseconds step_{0};
  int64_t unix_secs_;
};

}  // namespace qv::test
