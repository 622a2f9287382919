#include "engine/copy/unchanged_copy.h"

#include <algorithm>

#include "engine/copy/drive_clock_record.h"

namespace qv {
namespace {

bool same_at_step(int64_t a, int64_t b, int64_t step) {
  if (step <= 0) return a - b >= -kCoarsestTimeStep && a - b <= kCoarsestTimeStep;
  return floor_to_step(a, step) == floor_to_step(b, step);
}

CopyState kept_times(const struct stat& source, const struct stat& copy, const DriveClock& drive) {
  const int64_t given = time_ns(source.st_mtim), kept = time_ns(copy.st_mtim);
  if (same_at_step(given, kept, drive.step)) return CopyState::unchanged;
  if (drive.local_time && (same_at_step(given + kOneHour, kept, drive.step) ||
                           same_at_step(given - kOneHour, kept, drive.step)))
    return CopyState::unchanged;
  return CopyState::changed;
}

CopyState write_times(const struct stat& source, const struct stat& copy, const DriveClock& drive, int64_t now,
                      const SourceFacts& facts) {
  const int64_t stamp = time_ns(copy.st_mtim);
  // The drive's clock ran ahead when it stamped the copy by more than it does now: the stamp
  // says nothing of when it was written.
  if (stamp - drive.ahead_least > now) return CopyState::changed;
  // By the clock of the run that wrote it: a copy no run's record holds cannot be judged by its time.
  const std::optional<int64_t> ahead = drive.runs ? drive.runs->most_ahead_at(stamp) : std::nullopt;
  if (!ahead) return CopyState::compare_bytes;
  const int64_t written_after = stamp - *ahead;  // the copy was surely written after this
  if (!facts.keeps_change_time) {
    const int64_t modified = time_ns(source.st_mtim);
    return modified >= written_after && modified <= now ? CopyState::changed : CopyState::compare_bytes;
  }
  // Every change of a file moves its change time to now; a modification time ahead of now is
  // only a date the file was given.
  return time_ns(source.st_ctim) < written_after ? CopyState::unchanged : CopyState::changed;
}

}  // namespace

int64_t mtime_millis(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return 0;
  return seconds * 1000 + nanoseconds / 1000000;
}

int64_t time_millis(const timespec& time) { return mtime_millis(time.tv_sec, time.tv_nsec); }

bool same_copy_time(const timespec& a, const timespec& b) { return same_at_step(time_ns(a), time_ns(b), 0); }

CopyState judge_copy(const struct stat& source, const struct stat& copy, const DriveClock& drive, int64_t now_ns,
                     const SourceFacts& source_facts) {
  if (source.st_size != copy.st_size) return CopyState::changed;
  if (drive.times == DriveTimes::not_kept) return write_times(source, copy, drive, now_ns, source_facts);
  return kept_times(source, copy, drive);
}

}  // namespace qv
