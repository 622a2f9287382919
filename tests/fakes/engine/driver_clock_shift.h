#pragma once
// Moves the wall clock of the FUSE drivers mounted while it is held: the driver starts with the
// test-only qv_clock_shift library preloaded, reading the shift from a file of this object's, which
// the test can change while the driver runs. Only drives mounted inside hold() are moved.
//
//   qv::test::DriverClockShift clock(20);   // 20 s ahead
//   std::optional<qv::test::Stick> stick;
//   clock.hold([&] { stick.emplace(world, DriveKind::exfat, 700, "uid=65534,gid=65534"); });
//   clock.set(0);                           // set right
#include <cstdint>
#include <filesystem>
#include <functional>

#include "fakes/common/temp_folder.h"

namespace qv::test {

class DriverClockShift {
 public:
  explicit DriverClockShift(int64_t seconds_ahead);

  // Runs `mount` with the library preloaded for the programs it starts, and only for them.
  void hold(const std::function<void()>& mount) const;
  void set(int64_t seconds_ahead) const;
  // False when the library was not built beside the programs.
  bool available() const;

 private:
  TempFolder folder_{"qv-clock-shift"};
  std::filesystem::path file_;
  std::filesystem::path library_;
};

}  // namespace qv::test
