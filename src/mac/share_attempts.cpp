/*
 * Keeps the time of the last failed mount for each mount path in one process-wide map, guarded by
 * its mutex. note_mount_attempt writes or erases entries, and the waiting check reads them through
 * seconds_since_failed_mount, so noting a success ends the wait at once.
 */
#include "mac/share_attempts.h"

#include <map>
#include <mutex>

namespace qv {

namespace {

struct ShareAttempts {
  std::mutex mutex;
  std::map<std::string, std::chrono::steady_clock::time_point> last_failure;
};

ShareAttempts& share_attempts() {
  static ShareAttempts attempts;
  return attempts;
}

}  // namespace

void note_mount_attempt(const std::string& mount_path, bool failed, std::chrono::steady_clock::time_point now) {
  ShareAttempts& attempts = share_attempts();
  std::lock_guard guard(attempts.mutex);
  if (failed) attempts.last_failure[mount_path] = now;
  else attempts.last_failure.erase(mount_path);
}

std::optional<int64_t> seconds_since_failed_mount(const std::string& mount_path,
                                                  std::chrono::steady_clock::time_point now) {
  ShareAttempts& attempts = share_attempts();
  std::lock_guard guard(attempts.mutex);
  auto found = attempts.last_failure.find(mount_path);
  if (found == attempts.last_failure.end()) return std::nullopt;
  // The cast drops the fraction: 119.9 seconds gives 119, still below the 120 of kMountRetryWait,
  // so the wait ends only after 120 full seconds.
  return std::chrono::duration_cast<std::chrono::seconds>(now - found->second).count();
}

bool mount_attempt_waiting(const std::string& mount_path, std::chrono::steady_clock::time_point now) {
  std::optional<int64_t> seconds = seconds_since_failed_mount(mount_path, now);
  return seconds && *seconds < kMountRetryWait.count();
}

}  // namespace qv
