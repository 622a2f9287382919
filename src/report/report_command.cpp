#include "report/report_command.h"

#include <memory>

#include "app/flags.h"
#include "app/settings.h"
#include "engine/place/backup_sources.h"
#include "engine/backup_folder/destination_online.h"
#include "report/build_report.h"

namespace qv {

namespace {

constexpr std::chrono::seconds kCacheAge{600};

// A report made while the backup's place was away tells nothing true of it once it is back, nor one
// made while it was there once it has gone.
bool place_reach_unchanged(const Report& report) {
  if (!report.backup) return true;
  const Settings settings = load_settings();
  return !settings.dest || dest_space(*settings.dest).has_value() == report.backup->present;
}

// The next backup's count holds while the plan names the folders it counted, and none of them
// gained, lost or renamed an entry.
bool count_unchanged(const Report& report) {
  if (!report.backup || !report.backup->compared) return true;
  return folders_to_back_up(load_settings()) == report.counted_plan && report.counted_folders.unchanged();
}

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
      const bool fresh = age < kCacheAge && cached->report && place_reach_unchanged(*cached->report) &&
                         count_unchanged(*cached->report);
      if (fresh) return report_json(*cached->report);
    }
  }
  auto report = std::make_shared<const Report>(build_report(job_running, clock));
  store_report(report, clock.monotonic());
  return report_json(*report);
}

}  // namespace qv
