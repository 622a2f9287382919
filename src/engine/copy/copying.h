#pragma once
// The copying primitives shared by the backup, the restore and the phone copy.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "engine/copy/drive_clock.h"

namespace qv {

// The suffix of the backup's temporary copies.
inline constexpr std::string_view kTempCopySuffix = ".quorvale-copy";

// What copy_file gives: the bytes copied, or the errno of the first failing step and which
// side it happened on (reading the source or writing the destination).
struct CopyResult {
  uint64_t bytes = 0;
  int error = 0;            // 0 on success
  bool dest_side = false;   // the failure was on the destination's side
  bool time_kept = true;    // the copy reads back with its source's modification time
  bool source_changed = false;  // the source changed while it was copied
  bool copy_again = false;      // the copy may not hold the source as it is: the next backup copies it again
  timespec source_modified{};   // the source's modification time
  timespec copy_time{};         // the time given to the copy: the source's, or one step before it
  struct stat source_status{};  // the source as the copy read it
  bool ok() const { return error == 0; }
  std::string error_text() const;  // "{message} (os error {n})"
};

// A failed copy with the errno (EIO when there is none), its side and the bytes copied before.
CopyResult copy_failure(int error, bool dest_side, uint64_t bytes = 0);

// Copies a regular file in chunks of 1 MiB into dest (created or truncated), moving the
// progress after every chunk and waiting while the job is paused. Once closed, dest gets src's
// times (copy_times.h), read back into time_kept; the source is then looked at again, so a copy
// that may not hold it as it is now says so. Anything that is not a regular file is refused (EINVAL).
CopyResult copy_file(const std::filesystem::path& src, const std::filesystem::path& dest,
                     const SharedProgress& progress);

// The same with each side named inside an open folder (or AT_FDCWD), so copying many files of one
// folder does not walk their whole paths again for each. When `stop` is given and becomes true, the
// copy ends after the current chunk with ECANCELED.
CopyResult copy_file_at(int src_folder, const char* src_name, int dest_folder, const char* dest_name,
                        const SharedProgress& progress, const std::atomic<bool>* stop = nullptr);

// Copies as copy_file_at does, and again while the source changed during the copy: 3 tries in all,
// the progress moved back by what a try copied. source_changed then says it changed during the
// last try too: that copy may not hold its source as it is now, so where the drive keeps times it
// gets a time one step before its source's, and the next backup copies it again. So does a copy
// made within its source's time step on the drive (open_step.h).
CopyResult copy_until_settled(int src_folder, const char* src_name, int dest_folder, const char* dest_name,
                              const SharedProgress& progress, const std::atomic<bool>* stop, const DriveClock& drive);

// The path with its last component replaced by name (appended when there is none).
std::filesystem::path temp_copy_path(const std::filesystem::path& path, std::string_view name);

// The name of the file's temporary copy: the name followed by the suffix (kTempCopySuffix for the
// backup's own). A name too long for that is cut and told apart by a checksum of the whole name,
// so the temporary name always fits and still ends with the suffix by which a leftover is known.
std::string temp_copy_name(std::string_view file_name, std::string_view suffix = kTempCopySuffix);

// Returns once the progress record is no longer paused (polls every 300 ms).
void wait_while_paused(const SharedProgress& progress);

// done += n and moved_at = now, under the progress lock.
void add_progress_bytes(const SharedProgress& progress, uint64_t n);

// Unix milliseconds now.
int64_t now_ms();


}  // namespace qv
