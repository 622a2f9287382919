#pragma once
// The two clocks the report reads: a monotonic one for its time limits and its cache, and the wall
// clock for "made" and for the words "Today" and "Yesterday". Tests give their own.
#include <chrono>
#include <cstdint>

namespace qv {

class ReportClock {
 public:
  virtual ~ReportClock() = default;
  virtual std::chrono::steady_clock::time_point monotonic() const;
  virtual int64_t unix_secs() const;
};

// The system's clocks.
const ReportClock& system_report_clock();

}  // namespace qv
