#pragma once
// Size and free space of the volume that holds a path.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

struct VolumeSpace {
  uint64_t total = 0;  // fragment size x blocks
  uint64_t free = 0;   // fragment size x blocks available to an unprivileged user
};

// Nothing when the statistics cannot be read (missing path, unreachable, NUL byte in it).
std::optional<VolumeSpace> volume_space(std::string_view path);

}  // namespace qv
