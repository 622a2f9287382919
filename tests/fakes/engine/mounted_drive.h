#pragma once
// A real drive for tests of the names a drive takes for one, mounted at a folder for the life of
// the object: an exFAT stick through FUSE (it ignores case, as most USB sticks do) or tmpfs (it
// keeps every spelling apart). Tests run once on each and skip, with the reason, where the machine
// cannot mount it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fakes/engine/exfat_mount.h"
#include "fakes/engine/small_mount.h"

namespace qv::test {

enum class DriveKind { exfat, tmpfs };
void PrintTo(DriveKind kind, std::ostream* out);
// For INSTANTIATE_TEST_SUITE_P: "ExfatThroughFuse" or "Tmpfs".
std::string drive_kind_name(const testing::TestParamInfo<DriveKind>& info);

class MountedDrive {
 public:
  // The exFAT image is made beside `at`.
  MountedDrive(DriveKind kind, const std::filesystem::path& at, uintmax_t size);

  bool mounted() const { return why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }
  bool ignores_case() const { return kind_ == DriveKind::exfat; }

  // Mounts the exFAT stick again, so that what is read next comes from the drive itself and not
  // from what the system kept of it.
  bool read_from_the_drive();

  // Until copies keep their source's time on the FUSE exFAT driver, a test that needs a second
  // backup to find them unchanged gives each copy of a source file (same bytes) its source's time.
  void copies_keep_their_times(const std::filesystem::path& source, const std::filesystem::path& copies) const;

 private:
  DriveKind kind_;
  std::unique_ptr<ExfatMount> exfat_;
  std::unique_ptr<SmallMount> tmpfs_;
  std::string why_not_;
};

}  // namespace qv::test
