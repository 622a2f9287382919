#include "fakes/report/fake_report_clock.h"

namespace qv::test {

FakeReportClock::FakeReportClock(int64_t unix_secs)
    : monotonic_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1000)), unix_secs_(unix_secs) {}

std::chrono::steady_clock::time_point FakeReportClock::monotonic() const {
  std::lock_guard lock(mutex_);
  auto now = monotonic_;
  monotonic_ += step_;
  return now;
}

int64_t FakeReportClock::unix_secs() const {
  std::lock_guard lock(mutex_);
  return unix_secs_;
}

void FakeReportClock::advance(std::chrono::seconds by) {
  std::lock_guard lock(mutex_);
  monotonic_ += by;
  unix_secs_ += by.count();
}

void FakeReportClock::set_step(std::chrono::milliseconds step) {
  std::lock_guard lock(mutex_);
  step_ = step;
}

}  // namespace qv::test
