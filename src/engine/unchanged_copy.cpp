#include "engine/unchanged_copy.h"

#include <algorithm>

namespace qv {
namespace {

constexpr int64_t kSameTimeMillis = 2000;

}  // namespace

int64_t mtime_millis(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return 0;
  return seconds * 1000 + nanoseconds / 1000000;
}

int64_t time_millis(const timespec& time) { return mtime_millis(time.tv_sec, time.tv_nsec); }

bool same_copy_time(const timespec& a, const timespec& b) {
  const int64_t diff = time_millis(a) - time_millis(b);
  return diff >= -kSameTimeMillis && diff <= kSameTimeMillis;
}

bool is_unchanged_copy(const struct stat& source, const struct stat& copy, DriveTimes drive) {
  if (source.st_size != copy.st_size) return false;
  if (drive != DriveTimes::not_kept) return same_copy_time(source.st_mtim, copy.st_mtim);
  // The drive's steps put the copy's time up to 2 s before it was written: a change in that time
  // is taken for one after it (the file is copied once more), never the other way round.
  const int64_t changed = std::max(time_millis(source.st_mtim), time_millis(source.st_ctim));
  return changed < time_millis(copy.st_mtim);
}

}  // namespace qv
