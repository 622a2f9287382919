#pragma once
// Getting a file or a whole folder back out of the backup into a new dated folder.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace qv {

// At most this many notes of files that could not be restored are kept in the progress record.
inline constexpr size_t kMaxRestoreNotes = 200;

// The sentence that refuses a restore before it starts: a path, name or folder holding a NUL byte,
// or a folder that is not an absolute path.
std::optional<std::string> restore_request_refusal(std::string_view path, std::string_view name,
                                                   const std::optional<std::string>& into);

// Starts the restore thread, or refuses while another job runs or the request is refused. `into` defaults to the Desktop.
std::optional<std::string> start_restore_job(const SharedJob& job, const SharedProgress& progress, std::string path,
                                             std::string name, std::optional<std::string> into);

// The thread body: always ends the job with an error or a result {files, bytes, dest, failed, notes, notes_total}:
// `notes` names each file that was not put back, and why (at most kMaxRestoreNotes); `notes_total` counts
// every note made, kept or not.
void run_restore(const SharedJob& job, const SharedProgress& progress, const std::string& path,
                 const std::string& name, const std::optional<std::string>& into);

}  // namespace qv
