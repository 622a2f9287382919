#include "fakes/engine/driver_clock_shift.h"

#include <stdlib.h>

#include <string>

#include "fakes/common/build_folders.h"

namespace qv::test {

DriverClockShift::DriverClockShift(int64_t seconds_ahead)
    : file_(folder_ / "shift"), library_(std::filesystem::path(program_folder()) / "libqv_clock_shift.so") {
  set(seconds_ahead);
}

void DriverClockShift::hold(const std::function<void()>& mount) const {
  ::setenv("LD_PRELOAD", library_.c_str(), 1);
  ::setenv("QV_CLOCK_SHIFT_FILE", file_.c_str(), 1);
  mount();
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("QV_CLOCK_SHIFT_FILE");
}

// Renamed into place: a clock read meanwhile never sees the file half written.
void DriverClockShift::write(const std::string& text) const {
  const std::filesystem::path next = file_.string() + ".next";
  write_test_file(next, text);
  std::filesystem::rename(next, file_);
}

void DriverClockShift::set(int64_t seconds_ahead) const { write(std::to_string(seconds_ahead)); }

void DriverClockShift::hold_still_at(int64_t at_ns) const {
  write("=" + std::to_string(at_ns / 1'000'000'000) + " " + std::to_string(at_ns % 1'000'000'000));
}

std::map<std::string, std::string> DriverClockShift::env_for_program(const std::string& name) const {
  return {{"LD_PRELOAD", library_.string()}, {"QV_CLOCK_SHIFT_FILE", file_.string()}, {"QV_CLOCK_SHIFT_ONLY", name}};
}

bool DriverClockShift::available() const { return std::filesystem::exists(library_); }

}  // namespace qv::test
