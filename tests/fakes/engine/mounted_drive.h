#pragma once
// A real drive for tests of the names a drive takes for one, mounted at a folder for the life of
// the object: an exFAT or FAT32 stick through FUSE (they ignore case, as most USB sticks do; FAT
// keeps 2 s steps of local time) or tmpfs (it keeps every spelling apart and exact times). Tests run once on each and skip, with the reason, where the machine
// cannot mount it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/small_mount.h"

namespace qv::test {

enum class DriveKind { exfat, tmpfs, fat32 };
void PrintTo(DriveKind kind, std::ostream* out);
// For INSTANTIATE_TEST_SUITE_P: "ExfatThroughFuse", "Tmpfs" or "Fat32ThroughFuse".
std::string drive_kind_name(const testing::TestParamInfo<DriveKind>& info);

class MountedDrive {
 public:
  // A stick's image is made at `image`, else beside `at`. `stick_options` go to the FUSE driver as
  // they stand ("uid=65534,gid=65534": mounted for another user).
  MountedDrive(DriveKind kind, const std::filesystem::path& at, uintmax_t size, std::filesystem::path image = {},
               const std::string& stick_options = "");

  bool mounted() const { return why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }
  bool ignores_case() const { return kind_ != DriveKind::tmpfs; }
  const std::filesystem::path& path() const { return at_; }
  uint64_t free_bytes() const;

  // Mounts a stick again, so that what is read next comes from the drive itself and not
  // from what the system kept of it.
  bool read_from_the_drive();
  // Makes the drive read-only, as a stick with its lock switch on: mounted again so on a stick,
  // remounted so as tmpfs.
  bool lock();
  // A stick taken out, keeping what it holds, so another drive can be mounted in its place; and
  // plugged in there again. A tmpfs drive is neither (what it holds goes with it).
  bool unplug();
  bool plug_in();
  // Makes it writable again, as a stick whose lock switch was turned off.
  bool unlock();

 private:
  DriveKind kind_;
  std::filesystem::path at_;
  std::unique_ptr<FuseStick> stick_;
  std::unique_ptr<SmallMount> tmpfs_;
  std::string why_not_;
};

}  // namespace qv::test
