#pragma once
// One program per user. The first start holds a lock in the application data folder for as long as
// its process lives (the kernel lets go of it however the process ends, so nothing is left to
// clean up); a later start finds the lock held, asks that program to bring its window forward,
// and ends. Two copies would each run the schedule, and their backups would meet in one folder.
//
// The lock is the file running.lock, that only this user can open (common/private_lock.h), opened
// for reading where it cannot be written (a read-only or full data folder). Where that file is not
// ours (one a start under another user, such as root, left) or cannot be opened at all, every start
// meets at the next place instead: a file of this user's own name, then the data folder itself.
#include <filesystem>
#include <functional>
#include <optional>

namespace qv {

inline constexpr const char* kOneProgramLockName = "running.lock";

// What a start says when the program that runs does not answer, on standard error.
inline constexpr const char* kRunningProgramSilentText =
    "Quorvale Backup is already open but does not answer: close it, or wait a moment and open it again.";

// Nothing when this start is the user's one program: it holds the lock from now on, and every
// later start's request calls bring_forward (on a thread of its own). Otherwise the exit status
// this start ends with: 0 once the running program took the request, 1 with the sentence above on
// standard error. A data folder that cannot hold any lock (it cannot be made, or its drive takes
// no locks) lets the start go on, and says so on standard error.
std::optional<int> defer_to_running_program(const std::filesystem::path& data_folder,
                                            std::function<void()> bring_forward);

}  // namespace qv
