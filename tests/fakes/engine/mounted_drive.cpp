#include "fakes/engine/mounted_drive.h"

#include <sys/statvfs.h>

namespace qv::test {
namespace fs = std::filesystem;

void PrintTo(DriveKind kind, std::ostream* out) { *out << (kind == DriveKind::exfat ? "exFAT" : "tmpfs"); }

std::string drive_kind_name(const testing::TestParamInfo<DriveKind>& info) {
  return info.param == DriveKind::exfat ? "ExfatThroughFuse" : "Tmpfs";
}

MountedDrive::MountedDrive(DriveKind kind, const fs::path& at, uintmax_t size, fs::path image,
                           const std::string& exfat_options)
    : kind_(kind), at_(at) {
  if (kind == DriveKind::exfat) {
    if (image.empty()) image = at.parent_path() / (at.filename().string() + ".img");
    exfat_ = std::make_unique<ExfatMount>(image, at, size, exfat_options);
    if (!exfat_->mounted()) why_not_ = exfat_->why_not();
  } else {
    tmpfs_ = std::make_unique<SmallMount>(at, std::to_string(size >> 20) + "m");
    if (!tmpfs_->mounted()) why_not_ = "mounting a drive needs root here";
  }
}

bool MountedDrive::read_from_the_drive() { return !exfat_ || exfat_->mount_again(); }

uint64_t MountedDrive::free_bytes() const {
  struct statvfs space {};
  return ::statvfs(at_.c_str(), &space) == 0 ? uint64_t{space.f_bavail} * space.f_frsize : 0;
}


}  // namespace qv::test
