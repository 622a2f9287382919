#include "fakes/engine/mounted_drive.h"

#include <sys/statvfs.h>

namespace qv::test {
namespace fs = std::filesystem;

void PrintTo(DriveKind kind, std::ostream* out) {
  *out << (kind == DriveKind::exfat ? "exFAT" : kind == DriveKind::fat32 ? "FAT32" : "tmpfs");
}

std::string drive_kind_name(const testing::TestParamInfo<DriveKind>& info) {
  switch (info.param) {
    case DriveKind::exfat: return "ExfatThroughFuse";
    case DriveKind::fat32: return "Fat32ThroughFuse";
    case DriveKind::tmpfs: break;
  }
  return "Tmpfs";
}

MountedDrive::MountedDrive(DriveKind kind, const fs::path& at, uintmax_t size, fs::path image,
                           const std::string& stick_options)
    : kind_(kind), at_(at) {
  if (kind != DriveKind::tmpfs) {
    if (image.empty()) image = at.parent_path() / (at.filename().string() + ".img");
    const StickFormat format = kind == DriveKind::fat32 ? StickFormat::fat32 : StickFormat::exfat;
    stick_ = std::make_unique<FuseStick>(image, at, size, stick_options, format);
    if (!stick_->mounted()) why_not_ = stick_->why_not();
  } else {
    tmpfs_ = std::make_unique<SmallMount>(at, std::to_string(size >> 20) + "m");
    if (!tmpfs_->mounted()) why_not_ = "mounting a drive needs root here";
  }
}

bool MountedDrive::read_from_the_drive() { return !stick_ || stick_->mount_again(); }

bool MountedDrive::lock() { return stick_ ? stick_->plug_in_locked() : tmpfs_->remount_read_only(); }
bool MountedDrive::unlock() { return stick_ ? stick_->plug_in_unlocked() : tmpfs_->remount_read_write(); }

bool MountedDrive::unplug() { return stick_ && stick_->unplug(); }

bool MountedDrive::plug_in() { return stick_ && stick_->plug_in(); }

uint64_t MountedDrive::free_bytes() const {
  struct statvfs space {};
  return ::statvfs(at_.c_str(), &space) == 0 ? uint64_t{space.f_bavail} * space.f_frsize : 0;
}


}  // namespace qv::test
