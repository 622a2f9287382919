/*
 * Reads the real clocks; both methods are virtual, so a derived clock can replace either one.
 */
#include "report/report_clock.h"

#include "common/local_time.h"

namespace qv {

std::chrono::steady_clock::time_point ReportClock::monotonic() const { return std::chrono::steady_clock::now(); }

int64_t ReportClock::unix_secs() const { return now_secs(); }

const ReportClock& system_report_clock() {
  // Built on first use and kept until the program ends, so the reference stays valid.
  static const ReportClock clock;
  return clock;
}

}  // namespace qv
