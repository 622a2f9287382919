/*
 * Checks how judge_copy decides, from the stat results of a source and its copy, whether the copy
 * is unchanged, changed or must have its bytes compared, and how floor_to_step cuts a time down.
 * Small builders make the drive clocks: some keep a file's times, others stamp a copy when it is
 * written. A table pairs a clock with times and the expected state, and one loop turns each row
 * into two stat structures. Times are nanoseconds since 1970, and now is a constant, so the
 * results do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/copy/drive_clock_record.h"
#include "engine/copy/unchanged_copy.h"

namespace qv {
namespace {

constexpr int64_t kMs = 1'000'000, kS = 1'000'000'000;
// 100 s after kCopied, so a stamp of kNow + 600 s lies in the future even with 2 s of slack in the
// clock's bounds.
constexpr int64_t kNow = 1'700'000'100 * kS;      // when the scan looks
constexpr int64_t kCopied = 1'700'000'000 * kS;   // when the copy was written, on a drive that keeps no times
// The whole second, 1,600,000,000, is even, so a 1 s step and a 2 s step cut this time to the same
// value, kSaved - 950 ms.
constexpr int64_t kSaved = 1'600'000'000'950 * kMs;  // a source's time, at .95 s

// Division truncates toward zero, so ns must not be negative: -1 would give a negative tv_nsec.
timespec at(int64_t ns) { return timespec{static_cast<time_t>(ns / kS), static_cast<long>(ns % kS)}; }

DriveClock keeps(int64_t step, bool local_time = false) {
  DriveClock drive;
  drive.times = DriveTimes::kept;
  drive.step = step;
  drive.local_time = local_time;
  return drive;
}

// A drive that stamps copies by its own clock, `ahead` of this computer's now (a probe's bounds),
// and `ahead_then` when the run that wrote the copies copied, around kCopied.
DriveClock stamps(int64_t ahead = 0, std::optional<int64_t> ahead_then = std::nullopt) {
  DriveClock drive;
  drive.times = DriveTimes::not_kept;
  // With ahead 0 the drive's clock may be from 5 ms behind to 2 s ahead, so a copy stamped kCopied
  // was written between kCopied - 2 s and kCopied + 5 ms. A source changed at kCopied - 1.5 s
  // falls inside that span and cannot be proven older, hence changed.
  drive.ahead_least = ahead - 5 * kMs;
  drive.ahead_most = ahead + 2 * kS;
  const int64_t then = ahead_then.value_or(ahead);
  auto record = std::make_shared<DriveClockRecord>();
  // The window is in this computer's time, and the last two values say how far the drive's clock
  // was off during the run. A stamp of kCopied - 600 s from a clock 600 s behind falls in this run
  // only once it is corrected.
  record->runs.push_back({kCopied - 60 * kS, kCopied + 60 * kS, then - 5 * kMs, then + 2 * kS});
  drive.runs = std::move(record);
  return drive;
}

DriveClock stamps_without_record(bool damaged) {
  DriveClock drive = stamps();
  // A null record and a damaged one without runs are different inputs with the same result: with
  // no run to place the stamp in, times prove nothing and the bytes must be compared.
  drive.runs = damaged ? std::make_shared<DriveClockRecord>(DriveClockRecord{.runs = {}, .damaged = true}) : nullptr;
  return drive;
}

// Rows fill the members by position, so their order is part of the table; a row that sets
// copy_size has to write source_keeps_change_time before it.
struct Case {
  std::string what;
  DriveClock drive;
  int64_t source_modified, source_changed, copy_modified;
  CopyState state;
  bool source_keeps_change_time = true;
  off_t copy_size = 10;
};

TEST(UnchangedCopy, SizeAndTimesDecideByWhatTheDriveKeeps) {
  // A drive with local times may read one hour off either way: for fat, 3600 s on top of the cut
  // time still matches, while 3602 s leaves a whole step over and counts as changed.
  const DriveClock tmpfs = keeps(1), hfs = keeps(kS), exfat = keeps(10 * kMs), fat = keeps(2 * kS, true);
  const DriveClock not_measured{};
  // On stamping drives the change time outweighs the modification time: a file from 2010 whose
  // change time is kCopied + 5 s is changed, and one dated far ahead but last changed 60 s before
  // the copy is not. Without a change time an old date proves nothing, so the bytes decide, but a
  // date of kCopied + 1 s still means changed.
  const Case cases[] = {
      // A drive that keeps times: the copy's time is its source's, cut to the drive's step.
      {"exact drive: same time", tmpfs, kSaved, kSaved, kSaved, CopyState::unchanged},
      {"exact drive: saved again 0.11 s later", tmpfs, kSaved + 110 * kMs, kSaved, kSaved, CopyState::changed},
      {"exact drive: 1 ns apart", tmpfs, kSaved + 1, kSaved, kSaved, CopyState::changed},
      {"exact drive: another size", tmpfs, kSaved, kSaved, kSaved, CopyState::changed, true, 11},
      {"exact drive: the copy dated ahead of now, as its source", tmpfs, 2'050'000'000 * kS, kSaved,
       2'050'000'000 * kS, CopyState::unchanged},
      {"exFAT: cut to 10 ms", exfat, kSaved + 7 * kMs, kSaved, kSaved, CopyState::unchanged},
      {"exFAT: saved again 0.11 s later", exfat, kSaved + 110 * kMs, kSaved, kSaved, CopyState::changed},
      {"HFS+: cut to the second", hfs, kSaved, kSaved, kSaved - 950 * kMs, CopyState::unchanged},
      {"HFS+: saved again 0.5 s later, in the next second", hfs, kSaved + 500 * kMs, kSaved, kSaved - 950 * kMs,
       CopyState::changed},
      {"FAT: cut to 2 s", fat, kSaved, kSaved, kSaved - 950 * kMs, CopyState::unchanged},
      {"FAT: saved again 1.9 s later", fat, kSaved + 1900 * kMs, kSaved, kSaved - 950 * kMs, CopyState::changed},
      {"FAT: read one hour later", fat, kSaved, kSaved, kSaved - 950 * kMs + 3600 * kS, CopyState::unchanged},
      {"FAT: read one hour earlier", fat, kSaved, kSaved, kSaved - 950 * kMs - 3600 * kS, CopyState::unchanged},
      {"FAT: one hour and one step", fat, kSaved, kSaved, kSaved - 950 * kMs + 3602 * kS, CopyState::changed},
      {"FAT: one hour, another size", fat, kSaved, kSaved, kSaved - 950 * kMs + 3600 * kS, CopyState::changed, true,
       11},
      {"exFAT keeps no local times: one hour off", exfat, kSaved, kSaved, kSaved + 3600 * kS, CopyState::changed},
      {"drive not measured: within 2 s", not_measured, kSaved + 1999 * kMs, kSaved, kSaved, CopyState::unchanged},
      {"drive not measured: 2.001 s", not_measured, kSaved + 2001 * kMs, kSaved, kSaved, CopyState::changed},
      // A drive that keeps no times: the copy's time is when it was written, by the drive's clock.
      {"stamped: written after the last change", stamps(), kSaved, kSaved, kCopied, CopyState::unchanged},
      {"stamped: another size", stamps(), kSaved, kSaved, kCopied, CopyState::changed, true, 11},
      {"stamped: edited since", stamps(), kCopied + 1, kCopied + 1, kCopied, CopyState::changed},
      {"stamped: an older file put in its place", stamps(), 1'262'304'000 * kS, kCopied + 5 * kS, kCopied,
       CopyState::changed},
      {"stamped: changed within the drive's step before the stamp", stamps(), kCopied - 1500 * kMs,
       kCopied - 1500 * kMs, kCopied, CopyState::changed},
      {"stamped: a source dated ahead of now, written before the copy", stamps(), 2'050'000'000 * kS,
       kCopied - 60 * kS, kCopied, CopyState::unchanged},
      {"stamped: the copy's stamp later than now", stamps(), kSaved, kSaved, kNow + 600 * kS, CopyState::changed},
      {"stamped by a clock 20 s ahead", stamps(20 * kS), kSaved, kSaved, kCopied + 20 * kS, CopyState::unchanged},
      {"stamped by a clock 20 s ahead: edited 5 s after", stamps(20 * kS), kCopied + 5 * kS, kCopied + 5 * kS,
       kCopied + 20 * kS, CopyState::changed},
      {"stamped by a clock 10 min ahead, now set right", stamps(), kSaved, kSaved, kNow + 590 * kS,
       CopyState::changed},
      {"stamped by a clock 10 min behind", stamps(-600 * kS), kCopied - 500 * kS, kCopied - 500 * kS,
       kCopied - 600 * kS, CopyState::unchanged},
      // Each copy by the clock of the run that wrote it, never by today's.
      {"stamped by a clock 30 s ahead, now set right: edited 3 s after", stamps(0, 30 * kS), kCopied + 3 * kS,
       kCopied + 3 * kS, kCopied + 30 * kS, CopyState::changed},
      {"stamped by a clock 30 s ahead, now set right: not edited", stamps(0, 30 * kS), kSaved, kSaved,
       kCopied + 30 * kS, CopyState::unchanged},
      {"stamped by a clock right, now 30 s behind: edited 3 s after", stamps(-30 * kS, 0), kCopied + 3 * kS,
       kCopied + 3 * kS, kCopied, CopyState::changed},
      {"stamped outside every run: its bytes decide", stamps(), kSaved, kSaved, kCopied - 3600 * kS,
       CopyState::compare_bytes},
      {"no record of the runs: its bytes decide", stamps_without_record(false), kSaved, kSaved, kCopied,
       CopyState::compare_bytes},
      {"a damaged record: its bytes decide", stamps_without_record(true), kSaved, kSaved, kCopied,
       CopyState::compare_bytes},
      {"stamped: source without a change time, older than the copy", stamps(), kSaved, kSaved, kCopied,
       CopyState::compare_bytes, false},
      {"stamped: source without a change time, put back from 2010", stamps(), 1'262'304'000 * kS,
       1'262'304'000 * kS, kCopied, CopyState::compare_bytes, false},
      {"stamped: source without a change time, edited since", stamps(), kCopied + kS, kCopied + kS, kCopied,
       CopyState::changed, false},
      {"stamped: source without a change time, dated ahead of now", stamps(), 2'050'000'000 * kS,
       2'050'000'000 * kS, kCopied, CopyState::compare_bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat source {}, copy {};
    source.st_size = 10;
    source.st_mtim = at(c.source_modified);
    source.st_ctim = at(c.source_changed);
    copy.st_size = c.copy_size;
    copy.st_mtim = at(c.copy_modified);
    EXPECT_EQ(judge_copy(source, copy, c.drive, kNow, {.keeps_change_time = c.source_keeps_change_time}), c.state);
  }
}

TEST(UnchangedCopy, TimesAreCutDownToTheStep) {
  EXPECT_EQ(floor_to_step(1'000'000'001'987'654'321, 2 * kS), 1'000'000'000 * kS);
  EXPECT_EQ(floor_to_step(1'000'000'001'987'654'321, 10 * kMs), 1'000'000'001'980'000'000);
  EXPECT_EQ(floor_to_step(1'000'000'001'987'654'321, 1), 1'000'000'001'987'654'321);
  // Plain integer division would turn -1 into 0; cutting down has to reach the whole second before
  // it.
  EXPECT_EQ(floor_to_step(-1, kS), -kS);
}

}  // namespace
}  // namespace qv
