#pragma once
// Whether a copy was made while its source's time step on the drive was still open: a save of the
// same size later in that step leaves the source with the very time its copy keeps, so only a copy
// marked one step early (copying.h) is copied again by the next backup.
#include <cstdint>
#include <ctime>

#include "engine/copy/drive_clock.h"

namespace qv {

// How far a file's stamp may lag this computer's clock as read here: the system stamps files by
// a clock it reads once a tick.
inline constexpr int64_t kStampLag = 20'000'000;

// True when `finished` (this computer's clock once the copy was done) lies in the drive's step
// that holds the source's modification time, give or take the stamp lag. A drive whose step is
// not known counts in the coarsest step. A source dated ahead of that step, or long before it,
// is no open step: a save now would give it another time.
bool copied_within_its_step(const timespec& modified, const DriveClock& drive, int64_t finished);

}  // namespace qv
