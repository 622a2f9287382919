#include "fakes/engine/mounted_drive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace fs = std::filesystem;

void PrintTo(DriveKind kind, std::ostream* out) { *out << (kind == DriveKind::exfat ? "exFAT" : "tmpfs"); }

std::string drive_kind_name(const testing::TestParamInfo<DriveKind>& info) {
  return info.param == DriveKind::exfat ? "ExfatThroughFuse" : "Tmpfs";
}

MountedDrive::MountedDrive(DriveKind kind, const fs::path& at, uintmax_t size) : kind_(kind) {
  if (kind == DriveKind::exfat) {
    exfat_ = std::make_unique<ExfatMount>(at.parent_path() / (at.filename().string() + ".img"), at, size);
    if (!exfat_->mounted()) why_not_ = exfat_->why_not();
  } else {
    tmpfs_ = std::make_unique<SmallMount>(at, std::to_string(size >> 20) + "m");
    if (!tmpfs_->mounted()) why_not_ = "mounting a drive needs root here";
  }
}

bool MountedDrive::read_from_the_drive() { return !exfat_ || exfat_->mount_again(); }

void MountedDrive::copies_keep_their_times(const fs::path& source, const fs::path& copies) const {
  if (!exfat_) return;
  for (const std::string& rel : files_below(source)) {
    std::error_code ec;
    if (!fs::is_regular_file(copies / rel, ec) || read_test_file(copies / rel) != read_test_file(source / rel)) continue;
    struct stat status {};
    ::stat((source / rel).c_str(), &status);
    // Both times: the driver keeps a modification time only so.
    const struct timespec times[2] = {status.st_mtim, status.st_mtim};
    if (::utimensat(AT_FDCWD, (copies / rel).c_str(), times, 0) != 0)
      throw std::runtime_error("cannot set the time of " + (copies / rel).string());
  }
}

}  // namespace qv::test
