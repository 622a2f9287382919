#pragma once
// A backup onto a drive that keeps no times keeps its run's clock in the backup folder's record
// (drive_clock_record.h), so that later runs judge its copies by how far the drive's clock was off
// while it copied, not by how far it is off then.
#include <filesystem>

#include "engine/copy/drive_clock.h"
#include "engine/copy/drive_clock_record.h"

namespace qv {

class RunClock {
 public:
  // Before the run changes anything in the folder (proven ours): the run is recorded as begun, with
  // the drive's clock as measured at its start. Nothing on a drive that keeps times.
  void begin(const std::filesystem::path& folder, const DriveClock& clock);
  // Once the copying is done: the drive's clock is measured again and the run recorded as ended,
  // ahead by what either measure found. A run that never gets here stays begun: its copies then
  // count until the next run began.
  void end();

 private:
  std::filesystem::path folder_;
  DriveClockRecord record_;
  bool begun_ = false;
};

}  // namespace qv
