#pragma once
// Before a backup deletes older copies to make room, it learns from the drive itself whether the
// drive holds files as large as those it would make room for, where the drive's format sets no
// limit we know. A file the drive refuses is left out before anything is deleted for it.
#include <cstdint>

#include "engine/copy/drive_limits.h"
#include "engine/scan/scan.h"

namespace qv {

// What asking the drive left: the bytes to copy that it is not known to hold (the drive could not
// be asked); no room is made for them.
struct DriveHeldSizes {
  uint64_t unconfirmed_bytes = 0;
};

// Asks, largest size first, until the drive takes one (then it takes every smaller one too). Files
// it refuses move from the scan's copies to its left_out, the counts with them. `folder`: the
// backup folder, open. Does nothing where the format's limit is known (FAT, exFAT).
DriveHeldSizes leave_out_sizes_the_drive_refuses(ScanResult& scan, int folder, const DriveLimits& limits);

}  // namespace qv
