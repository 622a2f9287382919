#include "fakes/page/stick.h"

#include <sys/statvfs.h>

namespace qv::test {

void PrintTo(StickKind kind, std::ostream* out) { *out << (kind == StickKind::exfat ? "exFAT" : "tmpfs"); }

std::string stick_kind_name(const testing::TestParamInfo<StickKind>& info) {
  return info.param == StickKind::exfat ? "ExfatThroughFuse" : "Tmpfs";
}

Stick::Stick(const PageWorld& world, StickKind kind, uintmax_t mib, const std::string& exfat_options)
    : at_(world.drive().parent_path() / "Stick") {
  if (kind == StickKind::exfat) {
    exfat_ = std::make_unique<ExfatMount>(world.drive().parent_path().parent_path() / "stick.img", at_, mib << 20,
                                          exfat_options);
    if (!exfat_->mounted()) why_not_ = exfat_->why_not();
  } else {
    tmpfs_ = std::make_unique<SmallMount>(at_, std::to_string(mib) + "m");
    if (!tmpfs_->mounted()) why_not_ = "mounting a drive needs root here";
  }
}

bool Stick::read_from_the_drive() { return !exfat_ || exfat_->mount_again(); }

uint64_t Stick::free_bytes() const {
  struct statvfs space {};
  return ::statvfs(at_.c_str(), &space) == 0 ? uint64_t{space.f_bavail} * space.f_frsize : 0;
}

}  // namespace qv::test
