#pragma once
// When a copy in the backup still holds its source file, told by size and times alone where the
// times can tell it.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "engine/copy/drive_clock.h"

namespace qv {

// Modification time in whole milliseconds since 1970 (0 before 1970).
int64_t mtime_millis(int64_t seconds, int64_t nanoseconds);
int64_t time_millis(const timespec& time);

// Two modification times are one within the coarsest step a drive keeps (FAT's 2 s): whether a
// drive kept the time it was given at all.
bool same_copy_time(const timespec& a, const timespec& b);

enum class CopyState {
  unchanged,
  changed,
  compare_bytes,  // the times cannot tell: only the bytes can
};

// What the scan knows of a source beside its status.
struct SourceFacts {
  bool keeps_change_time = true;  // its drive keeps a change time of its own (not FAT or exFAT)
};

// Whether the copy holds the source as it is, by size and by what the drive keeps:
// - a drive that keeps times: the copy has its source's time at the drive's step; on a drive that
//   keeps local times, also the same time one hour on or back (the time zone moved);
// - a drive that keeps none: the copy's time is when it was written, by the drive's clock as it was
//   when the run that wrote it copied (drive_clock_record.h): it is unchanged when it was surely
//   written after the source last changed in any way (its change time, which no program can set
//   back), and never when it reads as written later than now. A copy no run holds has its bytes
//   compared.
//   A source whose drive keeps no change time of its own tells nothing of an older file put back
//   in its place: only the bytes can;
// - a drive not measured: the times are one within the coarsest step.
CopyState judge_copy(const struct stat& source, const struct stat& copy, const DriveClock& drive, int64_t now_ns,
                     const SourceFacts& source_facts = {});

}  // namespace qv
