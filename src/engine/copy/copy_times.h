#pragma once
// The times of each copy the program writes (a backup's copy, a restored file, a phone's file):
// its source's, given so that the drive keeps them, and read back. What a drive does with times is
// measured on the drive itself, once per job, so that one which keeps none is told and its copies
// are compared by when they were written (unchanged_copy.h).
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/copy/unchanged_copy.h"

namespace qv {

// Gives the file `name` in `folder` (or AT_FDCWD) both times. Call it once the file is closed:
// exFAT through FUSE ignores a modification time given without its access time, and a drive that
// writes cached data out at close may stamp the file then. Links are not followed. True when the
// file reads back with the modification time (same_copy_time).
bool give_copy_times(int folder, const char* name, const timespec& accessed, const timespec& modified);

// Gives the file its time again when a rename stamped it anew, as fusefat's FAT does; a drive that
// keeps the time through the rename costs one look.
void keep_time_through_rename(int folder, const char* name, const timespec& given);

// Measures what the drive of the folder does with times: an empty file made there, under a
// temporary copy's name (a leftover is removed by the next scan and never shown), is given a time
// long past with a fraction of a second, read back and removed. The part of it kept tells the
// drive's step; a drive that keeps none tells by the file's own stamp how far its clock is off
// this computer's, and comes with the folder's record of how far it was off when earlier runs
// copied. Whether it keeps local times is told by its format. The result is remembered for the
// folder.
DriveClock measure_drive_times(const std::filesystem::path& folder);

// What the last measure of the folder found while it is still the same folder on the same drive,
// else unknown: for scans that write nothing (the report's).
DriveClock known_drive_times(const std::filesystem::path& folder);

// A run's one sentence about dates its copies on the drive did not keep, when it has one: the
// drive keeps none (and the run copied files), or `not_kept` of the copies on a drive that keeps
// them lost theirs.
std::optional<std::string> copy_times_note(const std::string& drive, DriveTimes times, uint64_t copied,
                                           uint64_t not_kept);

}  // namespace qv
