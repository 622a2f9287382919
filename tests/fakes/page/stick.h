#pragma once
// A real drive plugged in at the world's Volumes/Stick for the life of the object: an exFAT stick
// through FUSE (which folds case, as most sticks do) or tmpfs (which keeps every name apart).
// Mounting needs root; tests skip with why_not() when it could not be mounted.
//
//   qv::test::Stick stick(world, GetParam(), 700);   // MiB: room for the 512 MiB a backup keeps free
//   if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
//   qv::test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "fakes/engine/exfat_mount.h"
#include "fakes/engine/small_mount.h"
#include "fakes/page/page_world.h"

namespace qv::test {

enum class StickKind { exfat, tmpfs };
void PrintTo(StickKind kind, std::ostream* out);
// The part of a test's name for each kind, for INSTANTIATE_TEST_SUITE_P.
std::string stick_kind_name(const testing::TestParamInfo<StickKind>& info);

class Stick {
 public:
  // `exfat_options` go to the FUSE driver as they stand ("uid=65534,gid=65534": mounted for another user).
  Stick(const PageWorld& world, StickKind kind, uintmax_t mib, const std::string& exfat_options = "");

  bool mounted() const { return why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return at_; }
  std::filesystem::path backup() const { return at_ / PageWorld::kBackupFolder; }
  // What is read next comes from the drive itself, not from what the system kept of it.
  bool read_from_the_drive();
  uint64_t free_bytes() const;

 private:
  std::filesystem::path at_;
  std::unique_ptr<ExfatMount> exfat_;
  std::unique_ptr<SmallMount> tmpfs_;
  std::string why_not_;
};

}  // namespace qv::test
