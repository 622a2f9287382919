/*
 * Finds out whether a drive keeps the modification times given to its files, by setting one on a
 * temporary file and reading it back. measure_drive_times does this and remembers the answer by
 * folder path; known_drive_times only looks it up, without touching the drive's contents. The
 * remembered answers are shared between threads and reached under one mutex. copy_times_note turns
 * the outcome of a backup into a sentence for the user.
 */
#include "engine/copy_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "common/file_descriptor.h"
#include "common/local_time.h"
#include "engine/copying.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// A time every drive can hold, far from any moment a file is written: 2001-09-09.
constexpr timespec kProbeTime{1000000000, 0};
constexpr size_t kMaxRemembered = 64;

// The device and inode tell whether the path still leads to the folder that was measured.
struct Measured {
  dev_t device = 0;
  ino_t inode = 0;
  DriveTimes times = DriveTimes::unknown;
};

std::mutex& measured_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold measured_mutex for as long as they use the map or an iterator into it.
std::map<std::string, Measured>& measured() {
  static std::map<std::string, Measured> folders;
  return folders;
}

DriveTimes probe(int folder) {
  const std::string name = temp_copy_name(".quorvale-drive-times");
  FileDescriptor made(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!made.valid()) return DriveTimes::unknown;
  ::close(made.release());
  DriveTimes times = DriveTimes::unknown;
  if (give_copy_times(folder, name.c_str(), kProbeTime, kProbeTime)) {
    times = DriveTimes::kept;
  } else {
    // Read before the stamp is checked: a stamp later than this does not look like the moment of
    // writing, so the answer stays unknown.
    const int64_t now = now_millis();
    struct stat stamped {};
    if (::fstatat(folder, name.c_str(), &stamped, AT_SYMLINK_NOFOLLOW) == 0 && time_millis(stamped.st_mtim) <= now)
      times = DriveTimes::not_kept;
  }
  ::unlinkat(folder, name.c_str(), 0);
  return times;
}

}  // namespace

// The result of setting the times is ignored; what the drive reports afterwards decides, since a
// call can succeed without the time being kept.
bool give_copy_times(int folder, const char* name, const timespec& accessed, const timespec& modified) {
  const timespec times[2] = {accessed, modified};
  ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
  struct stat kept {};
  return ::fstatat(folder, name, &kept, AT_SYMLINK_NOFOLLOW) == 0 && same_copy_time(kept.st_mtim, modified);
}

DriveTimes measure_drive_times(const fs::path& folder) {
  // The handle ties the identity and the probe to one folder, even if the path comes to lead
  // elsewhere meanwhile.
  FileDescriptor handle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat identity {};
  if (!handle.valid() || ::fstat(handle.get(), &identity) != 0) return DriveTimes::unknown;
  // Done before taking the lock, so a slow drive does not hold up other threads' lookups.
  const DriveTimes times = probe(handle.get());
  std::lock_guard lock(measured_mutex());
  auto& folders = measured();
  // A new path arriving when 64 are held empties the map; measuring a path already held does not.
  if (folders.size() >= kMaxRemembered && !folders.count(folder.string())) folders.clear();
  folders[folder.string()] = {identity.st_dev, identity.st_ino, times};
  return times;
}

DriveTimes known_drive_times(const fs::path& folder) {
  struct stat identity {};
  if (::stat(folder.c_str(), &identity) != 0) return DriveTimes::unknown;
  std::lock_guard lock(measured_mutex());
  const auto found = measured().find(folder.string());
  // Another drive mounted at the same path has a different identity, so the old answer is not used
  // for it.
  if (found == measured().end() || found->second.device != identity.st_dev || found->second.inode != identity.st_ino)
    return DriveTimes::unknown;
  return found->second.times;
}

std::optional<std::string> copy_times_note(const std::string& drive, DriveTimes times, uint64_t copied,
                                           uint64_t not_kept) {
  // Here the missing dates are expected, so the count of files that lost theirs is not mentioned.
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
