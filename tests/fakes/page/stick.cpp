#include "fakes/page/stick.h"

namespace qv::test {

// The image lies beside the volumes folder, never in it, where it would show as a drive's entry.
Stick::Stick(const PageWorld& world, DriveKind kind, uintmax_t mib, const std::string& exfat_options,
             const std::string& image)
    : MountedDrive(kind, world.drive().parent_path() / "Stick", mib << 20,
                   world.drive().parent_path().parent_path() / image, exfat_options) {}

}  // namespace qv::test
