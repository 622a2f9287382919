#include "engine/copy/copy_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "common/file_descriptor.h"
#include "common/local_time.h"
#include "engine/copy/copying.h"
#include "engine/copy/drive_clock_record.h"
#include "mac/format_times.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// A time every drive can hold, far from any moment a file is written (2001-09-09), at an odd
// second and with a fraction whose every digit is kept or dropped by one step of the drive.
constexpr timespec kProbeTime{1000000001, 987654321};
// The steps drives keep times in, finest first.
constexpr int64_t kSteps[] = {1, 100, 1000, 1000000, 10000000, 100000000, 1000000000, kCoarsestTimeStep};
constexpr size_t kMaxRemembered = 64;

struct Measured {
  dev_t device = 0;
  ino_t inode = 0;
  DriveClock clock;
};

// The step the drive cut the probe's time to, or 0 when it kept another time.
int64_t step_of(const timespec& kept) {
  for (int64_t step : kSteps)
    if (floor_to_step(time_ns(kProbeTime), step) == time_ns(kept)) return step;
  return 0;
}

std::mutex& measured_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, Measured>& measured() {
  static std::map<std::string, Measured> folders;
  return folders;
}

DriveClock probe(int folder) {
  DriveClock clock;
  const std::string name = temp_copy_name(".quorvale-drive-times");
  const int64_t before = now_ns();
  FileDescriptor made(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!made.valid()) return clock;
  ::close(made.release());
  const int64_t after = now_ns();
  struct stat stamped {};
  const bool was_stamped = ::fstatat(folder, name.c_str(), &stamped, AT_SYMLINK_NOFOLLOW) == 0;
  if (give_copy_times(folder, name.c_str(), kProbeTime, kProbeTime)) {
    clock.times = DriveTimes::kept;
    struct stat kept {};
    if (::fstatat(folder, name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) clock.step = step_of(kept.st_mtim);
  } else if (was_stamped) {
    // The drive stamped the file by its own clock between `before` and `after` on ours, cut to a
    // step no coarser than FAT's.
    clock.times = DriveTimes::not_kept;
    const int64_t stamp = time_ns(stamped.st_mtim);
    clock.ahead_least = stamp - after;
    clock.ahead_most = stamp - before + kCoarsestTimeStep;
  }
  ::unlinkat(folder, name.c_str(), 0);
  return clock;
}

// A drive that keeps no times gets the record of the runs that copied onto it, as it is now.
DriveClock with_runs(DriveClock clock, const fs::path& folder) {
  if (clock.times == DriveTimes::not_kept)
    clock.runs = std::make_shared<const DriveClockRecord>(read_drive_clock_record(folder));
  return clock;
}

}  // namespace

bool give_copy_times(int folder, const char* name, const timespec& accessed, const timespec& modified) {
  const timespec times[2] = {accessed, modified};
  ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
  struct stat kept {};
  return ::fstatat(folder, name, &kept, AT_SYMLINK_NOFOLLOW) == 0 && same_copy_time(kept.st_mtim, modified);
}

void keep_time_through_rename(int folder, const char* name, const timespec& given) {
  struct stat kept {};
  if (::fstatat(folder, name, &kept, AT_SYMLINK_NOFOLLOW) == 0 && !same_copy_time(kept.st_mtim, given))
    give_copy_times(folder, name, given, given);
}

DriveClock measure_drive_times(const fs::path& folder) {
  FileDescriptor handle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat identity {};
  if (!handle.valid() || ::fstat(handle.get(), &identity) != 0) return {};
  DriveClock times = probe(handle.get());
  times.local_time = format_keeps_local_time(volume_format(folder));
  std::lock_guard lock(measured_mutex());
  auto& folders = measured();
  if (folders.size() >= kMaxRemembered && !folders.count(folder.string())) folders.clear();
  folders[folder.string()] = {identity.st_dev, identity.st_ino, times};
  return with_runs(times, folder);
}

DriveClock known_drive_times(const fs::path& folder) {
  struct stat identity {};
  if (::stat(folder.c_str(), &identity) != 0) return {};
  std::lock_guard lock(measured_mutex());
  const auto found = measured().find(folder.string());
  if (found == measured().end() || found->second.device != identity.st_dev || found->second.inode != identity.st_ino)
    return {};
  return with_runs(found->second.clock, folder);
}

std::optional<std::string> copy_times_note(const std::string& drive, DriveTimes times, uint64_t copied,
                                           uint64_t not_kept) {
  if (times == DriveTimes::not_kept) {
    if (copied == 0) return std::nullopt;
    return drive + " does not keep the dates of the files copied to it: their copies there show when they were "
                   "copied, not when the files were last changed.";
  }
  if (not_kept == 0) return std::nullopt;
  if (not_kept == 1)
    return drive + " did not keep the date of 1 file copied to it, so the next backup copies it again.";
  return drive + " did not keep the dates of " + std::to_string(not_kept) +
         " files copied to it, so the next backup copies them again.";
}

}  // namespace qv
