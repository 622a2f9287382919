#include "engine/restore/restore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <variant>
#include <vector>

#include "app/flags.h"
#include "common/json_record.h"
#include "common/fold_case.h"
#include "common/local_time.h"
#include "common/path_components.h"
#include "common/platform_roots.h"
#include "common/task_pool.h"
#include "common/text.h"
#include "engine/backup_folder/gate.h"
#include "engine/find/backup_path.h"
#include "engine/copy/copying.h"
#include "engine/place/junk_rules.h"
#include "engine/restore/restore_folder.h"
#include "engine/restore/restore_notes.h"

namespace qv {
namespace {

constexpr const char* kRestoreTitle = "Getting files back";

struct RestoreItem {
  std::filesystem::path source;
  std::filesystem::path target;  // relative to the restore folder
  uint64_t size = 0;
};

struct RestorePlan {
  std::vector<RestoreItem> items;
  std::vector<std::string> left_out;  // entries that are not regular files
  std::vector<std::string> unread;    // notes of folders that could not be read, each counted as one file
};

// A failed step that ends the whole job with this sentence.
struct RestoreFailure {
  std::string text;
};

void add_note(const SharedProgress& progress, std::string note) {
  std::lock_guard lock(progress->mutex);
  if (progress->value.errors.size() < kMaxRestoreNotes) progress->value.errors.push_back(std::move(note));
}

// Every regular file below the folder, depth first in listing order, each under `under` joined
// with its path inside the folder. Links are never followed. `at_top`: the folder is the backup
// folder itself, whose mark and lock are the program's.
void plan_folder(const std::filesystem::path& folder, const std::filesystem::path& under, RestorePlan& plan, bool at_top) {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> stack{{folder, under}};
  for (bool top = at_top; !stack.empty(); top = false) {
    auto [dir_path, rel] = std::move(stack.back());
    stack.pop_back();
    DIR* dir = opendir(dir_path.c_str());
    if (!dir) {
      // The rest is put back all the same: one folder's path may be too long for this computer.
      plan.unread.push_back(not_put_back_text("Everything in " + path_text(dir_path), errno, RestoreSide::backup));
      continue;
    }
    while (const dirent* entry = readdir(dir)) {
      const char* raw = entry->d_name;
      if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
      if (is_backup_own_file(utf8_lossy(raw), top)) continue;
      struct stat status {};
      if (fstatat(dirfd(dir), raw, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(status.st_mode)) {
        stack.emplace_back(dir_path / raw, rel / raw);
      } else if (S_ISREG(status.st_mode)) {
        plan.items.push_back({dir_path / raw, rel / raw, static_cast<uint64_t>(status.st_size)});
      } else {
        plan.left_out.push_back(path_text(dir_path / raw));
      }
    }
    closedir(dir);
  }
}

// Adds one entry the asked path names: a file under its own name, a folder's files below
// `under`. False when it is neither.
bool plan_place(const PlaceInBackup& place, const std::filesystem::path& under, RestorePlan& plan, bool at_top) {
  struct stat status {};
  if (lstat(place.inside.c_str(), &status) != 0) return false;
  if (S_ISREG(status.st_mode)) {
    plan.items.push_back({place.actual, place.inside.filename(), static_cast<uint64_t>(status.st_size)});
    return true;
  }
  if (!S_ISDIR(status.st_mode)) return false;
  plan_folder(place.actual, under, plan, at_top);
  return true;
}

// One entry comes back as itself; entries whose names only read alike each come back in a
// folder of their own name, so their files never meet.
RestorePlan plan_restore(const PathInBackup& asked, bool asked_top) {
  RestorePlan plan;
  const PlaceInBackup first{asked.inside, asked.actual};
  const bool alone = asked.alike.empty();
  bool found = plan_place(first, alone ? std::filesystem::path() : first.inside.filename(), plan, asked_top);
  for (const PlaceInBackup& place : asked.alike) found = plan_place(place, place.inside.filename(), plan, false) || found;
  if (!found) throw RestoreFailure{asked.text + " is not in the backup any more."};
  return plan;
}

// The names of the asked path below the backup folder (none: the backup folder itself).
std::vector<std::filesystem::path> names_below(const std::filesystem::path& folder, const std::string& asked) {
  std::vector<std::filesystem::path> below = split_components(asked);
  below.erase(below.begin(), below.begin() + static_cast<ptrdiff_t>(std::min(split_components(folder).size(), below.size())));
  return below;
}

// True when a name below the backup folder is one of the backup's own files (a temporary copy, the
// mark or lock at its top): the page is never shown them, so no path it sends may name them.
// Compared in any case too: a drive that ignores case opens them so, and a backup leaves such names out.
bool names_backup_own_file(const std::vector<std::filesystem::path>& below) {
  for (size_t i = 0; i < below.size(); ++i) {
    if (is_backup_own_file(below[i].native(), i == 0) || is_backup_own_file(lower_path_text(below[i]), i == 0)) return true;
  }
  return false;
}

std::filesystem::path target_folder(const std::optional<std::string>& into) {
  if (into) return *into;
  const auto home = home_folder();
  if (!home) throw RestoreFailure{"Could not find your home folder, so there is no Desktop to put the files in."};
  return *home / "Desktop";
}

template <typename T>
T value_or_fail(std::variant<T, std::string> outcome) {
  if (auto* text = std::get_if<std::string>(&outcome)) throw RestoreFailure{*text};
  return std::get<T>(std::move(outcome));
}

// Makes the folders of `rel` below the restore folder, one at a time, so a name the drive refuses
// is known. Gives the note of the failing step, or nothing.
std::optional<std::string> make_folders(const std::filesystem::path& restore_folder, const std::filesystem::path& rel,
                                        const std::filesystem::path& source) {
  std::filesystem::path at = restore_folder;
  for (const auto& part : rel) {
    at /= part;
    if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST)
      return not_put_back_text(path_text(source), errno, RestoreSide::target, part.native());
  }
  return std::nullopt;
}

// Copies under a temporary name and renames it into place, so the real name only ever holds a
// whole file. Gives what was copied, or the note that says why it was not put back.
std::variant<CopyResult, std::string> restore_one(const RestoreItem& item, const std::filesystem::path& restore_folder,
                                                const SharedProgress& progress) {
  const std::filesystem::path target = restore_folder / item.target;
  const std::string subject = path_text(item.source);
  // Nothing is made for a file that cannot come back whole: no folder is left empty for it.
  struct stat source {};
  if (::stat(item.source.c_str(), &source) != 0) return not_put_back_text(subject, errno, RestoreSide::backup);
  if (target.native().size() >= PATH_MAX) return not_put_back_text(subject, ENAMETOOLONG, RestoreSide::target);
  if (auto refused = make_folders(restore_folder, item.target.parent_path(), item.source)) return *refused;
  const std::filesystem::path temp = temp_copy_path(target, temp_copy_name(target.filename().native()));
  const CopyResult copied = copy_file(item.source, temp, progress);
  if (!copied.ok()) {
    std::remove(temp.c_str());
    return not_put_back_text(subject, copied.error, copied.dest_side ? RestoreSide::target : RestoreSide::backup,
                             target.filename().native());
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int rename_error = errno;
    std::remove(temp.c_str());
    return not_put_back_text(subject, rename_error, RestoreSide::target, target.filename().native());
  }
  return copied;
}

nlohmann::ordered_json restore(const SharedProgress& progress, const std::string& path, const std::string& name,
                               const std::optional<std::string>& into) {
  const std::filesystem::path folder = value_or_fail(backup_folder_or_error());
  const PathInBackup asked = value_or_fail(resolve_in_backup(folder, path));
  const std::vector<std::filesystem::path> below = names_below(folder, asked.text);
  if (names_backup_own_file(below)) throw RestoreFailure{std::string(kNotInBackup)};
  const std::filesystem::path place = target_folder(into);
  const std::string stamp = stamp_local(now_secs());
  const RestorePlan plan = plan_restore(asked, below.empty());
  const std::filesystem::path restore_folder = value_or_fail(make_restore_folder(place, name, stamp));

  uint64_t total = 0;
  for (const RestoreItem& item : plan.items) total += item.size;
  {
    std::lock_guard lock(progress->mutex);
    progress->value.title = kRestoreTitle;
    progress->value.total = total;
    progress->value.done = 0;
    progress->value.bytes = true;
  }
  uint64_t files = 0, bytes = 0, failed = 0, times_not_kept = 0;
  for (const std::string& entry : plan.left_out) {
    add_note(progress, entry + ": not a regular file, so it was left out");
    ++failed;
  }
  for (const std::string& note : plan.unread) {
    add_note(progress, note);
    ++failed;
  }
  for (const RestoreItem& item : plan.items) {
    auto outcome = restore_one(item, restore_folder, progress);
    if (auto* error = std::get_if<std::string>(&outcome)) {
      add_note(progress, *error);
      ++failed;
      continue;
    }
    ++files;
    bytes += std::get<CopyResult>(outcome).bytes;
    if (!std::get<CopyResult>(outcome).time_kept) ++times_not_kept;
  }
  if (times_not_kept == 1)
    add_note(progress, path_text(restore_folder) +
                           ": the date of 1 restored file could not be kept there, so it shows when it was restored.");
  else if (times_not_kept > 1)
    add_note(progress, path_text(restore_folder) + ": the dates of " + std::to_string(times_not_kept) +
                           " restored files could not be kept there, so they show when they were restored.");
  std::vector<std::string> notes;
  {
    std::lock_guard lock(progress->mutex);
    notes = progress->value.errors;
  }
  // Past the kept notes, only this count tells how many more there were.
  const uint64_t notes_total = failed + (times_not_kept > 0 ? 1 : 0);
  return {{"files", files},   {"bytes", bytes}, {"dest", path_text(restore_folder)},
          {"failed", failed}, {"notes", notes}, {"notes_total", notes_total}};
}

void end_job(const SharedJob& job, std::optional<std::string> error, std::optional<nlohmann::ordered_json> result) {
  std::lock_guard lock(job->mutex);
  job->value.running = false;
  job->value.error = std::move(error);
  job->value.result = std::move(result);
}

}  // namespace

void run_restore(const SharedJob& job, const SharedProgress& progress, const std::string& path,
                 const std::string& name, const std::optional<std::string>& into) {
  try {
    end_job(job, std::nullopt, restore(progress, path, name, into));
  } catch (const RestoreFailure& failure) {
    end_job(job, failure.text, std::nullopt);
  } catch (const std::exception& e) {
    end_job(job, std::string("Could not get the files back: ") + e.what(), std::nullopt);
  } catch (...) {
    end_job(job, std::string("Could not get the files back."), std::nullopt);
  }
}

std::optional<std::string> restore_request_refusal(std::string_view path, std::string_view name,
                                                   const std::optional<std::string>& into) {
  // The system reads a path only up to a NUL byte: such a text would name another place.
  if (path.find('\0') != std::string_view::npos) return std::string(kNotInBackup);
  if (name.find('\0') != std::string_view::npos) return std::string("That name can't be used for a folder of restored files.");
  // A relative folder would be made under wherever this program happens to run.
  if (into && (into->find('\0') != std::string::npos || !std::filesystem::path(*into).is_absolute()))
    return std::string("That folder can't be used for restored files.");
  return std::nullopt;
}

std::optional<std::string> start_restore_job(const SharedJob& job, const SharedProgress& progress, std::string path,
                                             std::string name, std::optional<std::string> into) {
  if (auto refusal = restore_request_refusal(path, name, into)) return refusal;
  {
    std::lock_guard lock(job->mutex);
    if (job->value.running) return std::string("A backup or restore is already running.");
    job->value = Job{};
    job->value.running = true;
    job->value.kind = "restore";
    job->value.phase = kRestoreTitle;
    job->value.started = now_secs();
  }
  {
    std::lock_guard lock(progress->mutex);
    progress->value = Progress{};
    progress->value.paused = next_job_starts_paused.exchange(false);
  }
  try {
    run_detached([job, progress, path = std::move(path), name = std::move(name), into = std::move(into)] {
      run_restore(job, progress, path, name, into);
    });
  } catch (const std::exception& e) {
    end_job(job, std::string("Could not start getting the files back: ") + e.what(), std::nullopt);
  }
  return std::nullopt;
}

}  // namespace qv
