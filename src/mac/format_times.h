#pragma once
// What a drive's format keeps of a file's times, told by the format as the system reports it
// (volume_format.h).
#include "mac/volume_format.h"

namespace qv {

// FAT keeps local wall times: a change of time zone or of summer time moves every time it shows.
bool format_keeps_local_time(VolumeFormat format);

// FAT and exFAT keep no change time of their own: the one they show is the modification time, which
// any program can set back. A FUSE block drive whose format could not be read counts among them.
bool format_keeps_change_time(VolumeFormat format);

}  // namespace qv
