#pragma once
// On a drive that keeps no times, each copy carries the drive's stamp of when it was written, by
// the drive's own clock. How far that clock was off this computer's is measured once a run, and it
// changes: a drive's clock is set right, a share's server is corrected. So a copy is judged by the
// clock of the run that wrote it, never by today's: each run keeps in the backup folder when it
// copied (by this computer's clock) and how far the drive's clock was ahead then, in the hidden
// file ".quorvale-drive-clock" beside the folder's mark.
//
// A copy belongs to the runs whose window its stamp falls in: the span the run copied in, moved by
// the least and the most the drive's clock was ahead (its start a step earlier: a stamp is cut down
// to the drive's step). Of several, the one that makes it oldest counts. A copy no run holds (the record lost or damaged, a copy of an earlier release, or of a run
// that ended before it could write) cannot be judged by its times: its bytes are compared.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kDriveClockRecordName = ".quorvale-drive-clock";
// Runs kept: each new clock offset starts one, runs with the same offset share one.
inline constexpr size_t kMostClockRuns = 1024;

// One run's clock (nanoseconds since 1970 by this computer's clock; offsets in nanoseconds).
struct ClockRun {
  int64_t from = 0;                     // the run began copying
  std::optional<int64_t> to;            // it ended; none while it runs or when it never ended
  int64_t ahead_least = 0, ahead_most = 0;  // how far the drive's clock was ahead meanwhile
  bool operator==(const ClockRun&) const = default;
};

struct DriveClockRecord {
  std::vector<ClockRun> runs;  // by `from`, oldest first
  bool damaged = false;        // something stood at the name that is no record: it holds no run

  // The most the drive's clock can have been ahead when it stamped a copy so: the largest of the
  // runs whose window holds the stamp, or nothing when none does (the copy cannot be judged).
  std::optional<int64_t> most_ahead_at(int64_t stamp) const;
};

// The record as it is read; any fault in it makes it damaged, and damaged means empty.
DriveClockRecord parse_drive_clock_record(std::string_view text);
std::string drive_clock_record_text(const DriveClockRecord& record);

// The record of the folder: empty when there is none, damaged when what is there cannot be read
// (too large, not a regular file, a link, any fault).
DriveClockRecord read_drive_clock_record(const std::filesystem::path& folder);
// Writes the record to a temporary file renamed into place. Only for a folder proven ours.
// Empty, or the system's text of the failure.
std::string write_drive_clock_record(const std::filesystem::path& folder, const DriveClockRecord& record);

// The record with a run begun now: its end is not known yet.
DriveClockRecord with_run_begun(DriveClockRecord record, const ClockRun& run);
// The record with its last run ended; a run whose clock agrees with the run before joins it. The
// oldest runs go past kMostClockRuns (their copies then have their bytes compared).
DriveClockRecord with_last_run_ended(DriveClockRecord record, int64_t to, int64_t ahead_least, int64_t ahead_most);

// True for the record's name and its temporary file, as a drive that ignores case may spell them:
// no view of the backup shows it, and no scan takes it for a copy.
bool is_drive_clock_record_name(std::string_view name);

}  // namespace qv
