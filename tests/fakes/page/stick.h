#pragma once
// A real drive plugged in at the world's Volumes/Stick for the life of the object: an exFAT stick
// through FUSE (which folds case, as most sticks do) or tmpfs (which keeps every name apart).
// Mounting needs root; tests skip with why_not() when it could not be mounted.
//
//   qv::test::Stick stick(world, GetParam(), 700);   // MiB: room for the 512 MiB a backup keeps free
//   if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
//   qv::test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/engine/mounted_drive.h"
#include "fakes/page/page_world.h"

namespace qv::test {

// Starts the program without the power to set the times of files it does not own: with a stick
// mounted for another user ("uid=65534,gid=65534"), a drive that keeps no times.
inline const std::vector<std::string> kWithoutSettingTimes = {"/usr/bin/setpriv", "--bounding-set", "-fowner", "--"};

class Stick : public MountedDrive {
 public:
  // `exfat_options` go to the FUSE driver as they stand ("uid=65534,gid=65534": mounted for another user).
  // `image`: the name of a stick's image file, for several sticks of one name plugged in by turns.
  Stick(const PageWorld& world, DriveKind kind, uintmax_t mib, const std::string& exfat_options = "",
        const std::string& image = "stick.img");

  std::filesystem::path backup() const { return path() / PageWorld::kBackupFolder; }
};

}  // namespace qv::test
