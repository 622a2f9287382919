/*
 * Each answer depends on the volume format alone, through one comparison.
 */
#include "mac/format_times.h"

namespace qv {

bool format_keeps_local_time(VolumeFormat format) { return format == VolumeFormat::fat; }

bool format_keeps_change_time(VolumeFormat format) { return format == VolumeFormat::other; }

}  // namespace qv
