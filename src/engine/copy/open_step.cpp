/*
 * Tests whether the copy's finish time, widened by the stamp lag both ways, touches the step
 * holding the source's modification time.
 */
#include "engine/copy/open_step.h"

namespace qv {

bool copied_within_its_step(const timespec& modified, const DriveClock& drive, int64_t finished) {
  const int64_t step = drive.step > 0 ? drive.step : kCoarsestTimeStep;
  const int64_t opened = floor_to_step(time_ns(modified), step);
  return opened <= finished + kStampLag && finished - kStampLag < opened + step;
}

}  // namespace qv
