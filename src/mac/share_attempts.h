#pragma once
// Failed automatic mounts of remembered shares, so that a share that is not there is not tried
// again (with its Keychain query and mount time limit) on every check of the destination.
// Kept for the life of the process only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

inline constexpr std::chrono::seconds kMountRetryWait{120};

// failed: the entry of the mount path becomes `now`; otherwise the entry is removed.
void note_mount_attempt(const std::string& mount_path, bool failed,
                        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Whole seconds since the last failed attempt of the mount path, or nothing when none is noted.
std::optional<int64_t> seconds_since_failed_mount(
    const std::string& mount_path, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// True while fewer than kMountRetryWait whole seconds have passed since the last failed attempt.
bool mount_attempt_waiting(const std::string& mount_path,
                           std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace qv
