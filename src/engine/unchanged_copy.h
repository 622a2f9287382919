#pragma once
// When a copy in the backup still holds its source file, told by size and times alone.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace qv {

// What a drive does with the times given to the files written on it.
enum class DriveTimes {
  unknown,   // not measured, or it could not be
  kept,      // a file keeps the time it is given
  not_kept,  // a file keeps the time it was written, whatever it is given, by this computer's clock
};

// Modification time in whole milliseconds since 1970 (0 before 1970).
int64_t mtime_millis(int64_t seconds, int64_t nanoseconds);
int64_t time_millis(const timespec& time);

// Two modification times are one when they lie at most 2 s apart: FAT keeps 2 s steps, exFAT
// through FUSE whole seconds, so a copy's time may be that much earlier than the time it was given.
bool same_copy_time(const timespec& a, const timespec& b);

// True when the copy holds the source as it is: the same size and the same time. On a drive that
// keeps no times (its copies show when they were written), the same size and a copy written after
// the source last changed in any way: its change time, which no program can set back, also tells
// an older file put in its place. A file that changes while it is copied is copied again at once
// there, so a change before the copy's time is one the copy holds.
bool is_unchanged_copy(const struct stat& source, const struct stat& copy, DriveTimes drive);

}  // namespace qv
