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

void DriverClockShift::set(int64_t seconds_ahead) const { write_test_file(file_, std::to_string(seconds_ahead)); }

bool DriverClockShift::available() const { return std::filesystem::exists(library_); }

}  // namespace qv::test
