#pragma once
// Whether a path lies on the computer's own disk, as a drive's mount-point folder does once the
// drive has gone away.
#include <sys/types.h>

#include <string_view>

namespace qv {

// True when the path (links followed) lies on the same volume as one of the system volume
// folders; false when it lies elsewhere or cannot be examined.
bool on_system_volume(std::string_view path);

// The same for a device number, as a file's status gives it: a folder held open is judged by
// what it is, not by where its path leads now.
bool is_system_volume_device(dev_t device);

}  // namespace qv
