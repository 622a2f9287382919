#include "report/report_command.h"

#include <memory>

#include "app/flags.h"
#include "report/build_report.h"

namespace qv {

namespace {

constexpr std::chrono::seconds kCacheAge{600};

}  // namespace

nlohmann::ordered_json data_report(bool force, AppState& state, const ReportClock& clock) {
  bool job_running = false;
  {
    std::lock_guard hold(state.job->mutex);
    job_running = state.job->value.running;
  }
  if (!force) {
    if (auto cached = cached_report()) {
      auto age = std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic() - cached->stored_at);
      if (age < kCacheAge && cached->report) return report_json(*cached->report);
    }
  }
  auto report = std::make_shared<const Report>(build_report(job_running, clock));
  store_report(report, clock.monotonic());
  return report_json(*report);
}

}  // namespace qv
