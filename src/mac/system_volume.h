#pragma once
// Whether a path lies on the computer's own disk, as a drive's mount-point folder does once the
// drive has gone away.
#include <string_view>

namespace qv {

// True when the path (links followed) lies on the same volume as one of the system volume
// folders; false when it lies elsewhere or cannot be examined.
bool on_system_volume(std::string_view path);

}  // namespace qv
