#pragma once
// The format of the volume that holds a path, as the system tells it: the file-system type of its
// mount, or, for a FUSE driver of a block device that does not name its format ("fuseblk"), the
// name the device's own boot sector gives.
#include <filesystem>

namespace qv {

enum class VolumeFormat {
  other,
  fat,
  exfat,
  unnamed,  // a FUSE block drive whose device could not be read: FAT, exFAT or another
};

VolumeFormat volume_format(const std::filesystem::path& path);

// "other", "fat", "exfat" or "unnamed", as records keep it.
const char* volume_format_name(VolumeFormat format);

}  // namespace qv
