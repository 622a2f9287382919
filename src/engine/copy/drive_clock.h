#pragma once
// What a backup drive does with the times of the files written on it, as measured on the drive
// once a run (copy_times.h): whether it keeps the times it is given, in what step, by which
// clock it stamps them when it does not, and whether it keeps local wall times.
#include <cstdint>
#include <ctime>
#include <memory>

namespace qv {

struct DriveClockRecord;

enum class DriveTimes {
  unknown,   // not measured, or it could not be
  kept,      // a file keeps the time it is given, to the drive's step
  not_kept,  // a file keeps the time it was written, whatever it is given, by the drive's clock
};

// FAT's 2 s: no drive keeps times more coarsely.
inline constexpr int64_t kCoarsestTimeStep = 2'000'000'000;
inline constexpr int64_t kOneHour = 3600'000'000'000;

struct DriveClock {
  DriveTimes times = DriveTimes::unknown;
  // The step of the times it keeps, in nanoseconds: 1 on tmpfs and APFS, 1 s on HFS+, 10 ms on
  // exFAT, 2 s on FAT. 0 when it could not be told: times are then one within the coarsest step.
  int64_t step = 0;
  // How far the drive's clock was ahead of this computer's (negative: behind) when it stamped a
  // file, at least and at most: a drive that keeps no times is judged by its own clock.
  int64_t ahead_least = 0, ahead_most = kCoarsestTimeStep;
  // The drive keeps local wall times (FAT): a move of the time zone shifts every time by an hour.
  bool local_time = false;
  // A drive that keeps no times: how far its clock was ahead when each earlier run copied
  // (drive_clock_record.h). None: no copy there can be judged by its times.
  std::shared_ptr<const DriveClockRecord> runs;
};

// Nanoseconds since 1970.
int64_t time_ns(const timespec& time);

// This computer's clock now, in nanoseconds since 1970.
int64_t now_ns();

// The time rounded down to the step (a step of 0 or less leaves it as it is).
int64_t floor_to_step(int64_t time, int64_t step);

}  // namespace qv
