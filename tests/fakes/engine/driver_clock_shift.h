#pragma once
// Moves the wall clock of the FUSE drivers mounted while it is held: the driver starts with the
// test-only qv_clock_shift library preloaded, reading the shift from a file of this object's, which
// the test can change while the driver runs. Only drives mounted inside hold() are moved.
//
//   qv::test::DriverClockShift clock(20);   // 20 s ahead
//   std::optional<qv::test::Stick> stick;
//   clock.hold([&] { stick.emplace(world, DriveKind::exfat, 700, "uid=65534,gid=65534"); });
//   clock.set(0);                           // set right
//
// The same library holds the program's own wall clock still, for a test that needs it to read a
// chosen instant when it copies (and only the program: not the web view's processes it starts):
//   qv::test::DriverClockShift clock(0);
//   qv::test::AppUnderTest app(qv::test::merged_env(world.env(), clock.env_for_program()));
//   clock.hold_still_at(1600000000300000000);   // ns since 1970
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fakes/common/temp_folder.h"

namespace qv::test {

class DriverClockShift {
 public:
  explicit DriverClockShift(int64_t seconds_ahead);

  // Runs `mount` with the library preloaded for the programs it starts, and only for them.
  void hold(const std::function<void()>& mount) const;
  void set(int64_t seconds_ahead) const;
  // The clock reads this instant (nanoseconds since 1970) until set() moves it on again.
  void hold_still_at(int64_t at_ns) const;
  // The environment that preloads the library into the program under test alone.
  std::map<std::string, std::string> env_for_program(const std::string& name = "quorvale-backup") const;
  // False when the library was not built beside the programs.
  bool available() const;

 private:
  void write(const std::string& text) const;

  TempFolder folder_{"qv-clock-shift"};
  std::filesystem::path file_;
  std::filesystem::path library_;
};

}  // namespace qv::test
