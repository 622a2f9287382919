#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "engine/unchanged_copy.h"

namespace qv {
namespace {

constexpr int64_t kCopied = 1700000000000;  // when the copy was written, on a drive that keeps no times

timespec at_ms(int64_t ms) { return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}; }

struct Case {
  std::string what;
  DriveTimes drive;
  int64_t source_modified, source_changed, copy_modified;
  off_t copy_size;
  bool unchanged;
};

// The copy's time on a drive that keeps times is its source's, to the drive's 2 s steps; on a
// drive that keeps none, it is when the copy was written, so a source that changed in any way
// since (its change time) is copied again.
TEST(UnchangedCopy, SizeAndTimesDecideByWhatTheDriveKeeps) {
  const Case cases[] = {
      {"same time", DriveTimes::kept, 1600000000500, kCopied, 1600000000500, 10, true},
      {"2 s earlier, as FAT keeps it", DriveTimes::kept, 1600000001999, kCopied, 1600000000000, 10, true},
      {"2 s later", DriveTimes::kept, 1600000000000, kCopied, 1600000002000, 10, true},
      {"2.001 s earlier", DriveTimes::kept, 1600000002001, kCopied, 1600000000000, 10, false},
      {"copy newer than its source", DriveTimes::kept, 1600000000000, 1600000000000, kCopied, 10, false},
      {"copy newer, drive not measured", DriveTimes::unknown, 1600000000000, 1600000000000, kCopied, 10, false},
      {"another size", DriveTimes::kept, 1600000000000, kCopied, 1600000000000, 11, false},
      {"no times kept: written after the last change", DriveTimes::not_kept, 1600000000000, 1650000000000, kCopied, 10,
       true},
      {"no times kept: another size", DriveTimes::not_kept, 1600000000000, 1650000000000, kCopied, 11, false},
      {"no times kept: edited since", DriveTimes::not_kept, kCopied + 1, kCopied + 1, kCopied, 10, false},
      {"no times kept: an older file put in its place", DriveTimes::not_kept, 1262304000000, kCopied + 5000, kCopied,
       10, false},
      {"no times kept: changed in the copy's last step", DriveTimes::not_kept, kCopied, kCopied, kCopied, 10, false},
      {"no times kept: edited just before it was copied", DriveTimes::not_kept, kCopied - 1500, kCopied - 1500, kCopied,
       10, true},
      {"no times kept: a copy that kept its source's time", DriveTimes::not_kept, 1600000000000, 1750000000000,
       1600000000000, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat source {}, copy {};
    source.st_size = 10;
    source.st_mtim = at_ms(c.source_modified);
    source.st_ctim = at_ms(c.source_changed);
    copy.st_size = c.copy_size;
    copy.st_mtim = at_ms(c.copy_modified);
    EXPECT_EQ(is_unchanged_copy(source, copy, c.drive), c.unchanged);
  }
}

}  // namespace
}  // namespace qv
