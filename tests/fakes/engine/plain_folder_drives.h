#pragma once
// Lets a plain test folder stand in for a drive. A drive counts as plugged in only on a volume
// apart from the computer's own disk; the test folders all lie on one disk, so while this object
// lives, another file system (/proc) plays the computer's own disk.
#include "fakes/common/scoped_env.h"

namespace qv::test {

inline constexpr const char* kSystemVolumeVariable = "QV_SYSTEM_VOLUME_DIR";
inline constexpr const char* kElsewhereVolume = "/proc";

class PlainFolderDrives {
 public:
  PlainFolderDrives() : env_(kSystemVolumeVariable, kElsewhereVolume) {}

 private:
  ScopedEnv env_;
};

}  // namespace qv::test
