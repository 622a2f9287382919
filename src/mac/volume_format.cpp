/*
 * Sorts the volume under a path into a format by its mount's file-system type. Only for "fuseblk",
 * which names the driver and not the format, does it open the device and read the start of its
 * boot sector.
 */
#include "mac/volume_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"
#include "mac/mount_facts.h"

namespace qv {
namespace {

VolumeFormat format_of_type(std::string_view type) {
  // "fuse.exfat" is judged as "exfat".
  if (type.starts_with("fuse.")) type.remove_prefix(5);
  if (type == "vfat" || type == "msdos" || type == "fat" || type == "fusefat") return VolumeFormat::fat;
  if (type == "exfat") return VolumeFormat::exfat;
  return VolumeFormat::other;
}

// The name a FAT or exFAT boot sector gives its format; `unnamed` when the device cannot be read.
VolumeFormat format_of_device(const std::string& device) {
  if (!device.starts_with("/dev/")) return VolumeFormat::unnamed;
  FileDescriptor fd(::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  std::array<char, 90> sector{};
  // A short read counts as unreadable, so the fixed offsets below never look at bytes that were
  // not filled in.
  if (!fd.valid() || ::pread(fd.get(), sector.data(), sector.size(), 0) != static_cast<ssize_t>(sector.size()))
    return VolumeFormat::unnamed;
  const std::string_view bytes(sector.data(), sector.size());
  if (bytes.substr(3, 8) == "EXFAT   ") return VolumeFormat::exfat;
  // FAT32 keeps its type text at byte 82, FAT12 and FAT16 at byte 54. 82 plus 8 is 90, the size of
  // the buffer.
  if (bytes.substr(82, 8) == "FAT32   " || bytes.substr(54, 5) == "FAT12" || bytes.substr(54, 5) == "FAT16")
    return VolumeFormat::fat;
  return VolumeFormat::other;
}

}  // namespace

VolumeFormat volume_format(const std::filesystem::path& path) {
  const auto facts = mount_facts(path);
  // An unknown mount gives `other`; `unnamed` is left for a "fuseblk" source that could not be
  // read.
  if (!facts) return VolumeFormat::other;
  if (facts->fs_type == "fuseblk") return format_of_device(facts->source);
  return format_of_type(facts->fs_type);
}

const char* volume_format_name(VolumeFormat format) {
  switch (format) {
    case VolumeFormat::fat: return "fat";
    case VolumeFormat::exfat: return "exfat";
    case VolumeFormat::unnamed: return "unnamed";
    case VolumeFormat::other: break;
  }
  return "other";
}

}  // namespace qv
