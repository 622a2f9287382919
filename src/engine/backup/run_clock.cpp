/*
 * Brackets a backup's copying with two measures of the drive's clock and writes both into the
 * folder's record. begin() must come first: it sets the folder, the record and the flag that end()
 * works from.
 */
#include "engine/backup/run_clock.h"

#include "engine/copy/copy_times.h"

namespace qv {

void RunClock::begin(const std::filesystem::path& folder, const DriveClock& clock) {
  // Leaves begun_ false, so end() does nothing either on a drive that keeps times.
  if (clock.times != DriveTimes::not_kept) return;
  folder_ = folder;
  // A record that fails to be written leaves this run's copies to be compared by their bytes.
  record_ = with_run_begun(clock.runs ? *clock.runs : read_drive_clock_record(folder),
                           {.from = now_ns(), .to = std::nullopt, .ahead_least = clock.ahead_least, .ahead_most = clock.ahead_most});
  write_drive_clock_record(folder_, record_);
  begun_ = true;
}

void RunClock::end() {
  if (!begun_) return;
  begun_ = false;
  const DriveClock now = measure_drive_times(folder_);
  // A copy, taken before record_ is moved from below.
  const ClockRun began = record_.runs.back();
  // If the second measure finds no usable offset, the range from the start of the run is used
  // again.
  const bool measured = now.times == DriveTimes::not_kept;
  const int64_t least = measured ? now.ahead_least : began.ahead_least;
  const int64_t most = measured ? now.ahead_most : began.ahead_most;
  record_ = with_last_run_ended(std::move(record_), now_ns(), least, most);
  write_drive_clock_record(folder_, record_);
}

}  // namespace qv
