/*
 * Turns one statvfs call into a volume's total and available bytes.
 */
#include "mac/volume_space.h"

#include <sys/statvfs.h>

#include <string>

namespace qv {

std::optional<VolumeSpace> volume_space(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text(path);
  struct statvfs st {};
  if (::statvfs(text.c_str(), &st) != 0) return std::nullopt;
  // Widening before the multiplication keeps it in 64 bits: 4096 x 2097152 blocks is 8 GiB, too
  // much for 32.
  return VolumeSpace{static_cast<uint64_t>(st.f_frsize) * st.f_blocks,
                     static_cast<uint64_t>(st.f_frsize) * st.f_bavail};
}

}  // namespace qv
