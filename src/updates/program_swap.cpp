#include "updates/program_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/json_record.h"
#include "common/text.h"
#include "updates/install_pauses.h"
#include "updates/program_folder_lock.h"
#include "updates/staging_folder.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAnotherCopyInstalls =
    "Another copy of Quorvale Backup is putting an update in place or taking one back at this moment.";

// Keeps the entry `name` of the folder open at `from` in the folder open at `to` as well, and
// syncs: as a second link where the drive makes links, so the name never stands empty; else it is
// renamed there. Nothing, or the system's error.
std::optional<int> keep_in(int from, int to, const std::string& name) {
  if (::linkat(from, name.c_str(), to, name.c_str(), 0) != 0) {
    if (::renameat(from, name.c_str(), to, name.c_str()) != 0) return errno;
    ::fsync(from);
  }
  ::fsync(to);
  return std::nullopt;
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Keeps the old entry of `name` aside, then renames the new file over it. A folder in the way is
// left where it is (the rename over it fails). Nothing, or the system's error.
std::optional<int> put_in(const StagingFolder& staging, int folder, const std::string& name) {
  if (const auto old = entry_status(folder, name); old && !S_ISDIR(old->st_mode))
    if (auto error = keep_in(folder, staging.kept(), name)) return error;
  if (::renameat(staging.fresh(), name.c_str(), folder, name.c_str()) != 0) return errno;
  return std::nullopt;
}

// Gives `name` back the entry it had before put_in, whichever step put_in reached, by renames and
// second links alone: nothing that a name held is deleted. At every step the old entry is in "old"
// or at the name, and a new file that was moved in is in "new" or at the name, so that a put_back
// cut short anywhere (a kill, a power cut) is finished by running it again: an entry in "old" is
// still to go back; with none, a file in "new" means the name is as it was; with neither, the
// update added the name. Nothing, or the system's error.
std::optional<int> put_back(const StagingFolder& staging, int folder, const std::string& name) {
  pause_before_install_step("put back " + name);
  const auto now = entry_status(folder, name);
  const auto fresh = entry_status(staging.fresh(), name);
  if (const auto aside = entry_status(staging.kept(), name)) {
    // The name still holds the entry kept aside: only the second link goes.
    if (now && same_entry(*now, *aside))
      return ::unlinkat(staging.kept(), name.c_str(), 0) == 0 ? std::nullopt : std::optional<int>(errno);
    if (now && !fresh) {
      // The new file goes back among the update's files first, so that the name never looks like
      // one the update added once the old entry has left "old".
      if (auto error = keep_in(folder, staging.fresh(), name)) return error;
    } else if (now && !same_entry(*now, *fresh)) {
      return EEXIST;  // neither the old entry nor the new file: not ours to put anything over
    }
    pause_before_install_step("move the old " + name + " back");
    if (::renameat(staging.kept(), name.c_str(), folder, name.c_str()) != 0) return errno;
    return std::nullopt;
  }
  if (fresh) return std::nullopt;  // never moved in, or already put back
  // Moved in where nothing stood: the new file goes back among the update's files. Only a plain
  // file can be one of them.
  if (!now || !S_ISREG(now->st_mode)) return std::nullopt;
  if (::renameat(folder, name.c_str(), staging.fresh(), name.c_str()) != 0) return errno;
  return std::nullopt;
}

// Puts every name back in the order the install moved them, the program last: until every other
// name is back, a start after a cut runs the program that began the undo again, never an older
// release whose undo cannot itself be cut short safely. Nothing, or what could not be put back.
std::optional<std::string> put_all_back(const StagingFolder& staging, int folder, const std::vector<std::string>& names) {
  std::optional<std::string> failure;
  for (const std::string& name : names) {
    if (auto error = put_back(staging, folder, name); error && !failure)
      failure = "could not put the old " + path_text(name) + " back (" + os_error_text(*error) + ")";
  }
  // Before the list goes: once it is gone, what is in the staging folder is taken as not needed.
  ::fsync(folder);
  ::fsync(staging.kept());
  ::fsync(staging.fresh());
  return failure;
}

std::string kept_in(const fs::path& staging) { return " The old files are kept in " + path_text(staging) + "."; }

// Undoes one staging folder that an earlier install left. Nothing, or why it could not be undone.
std::optional<std::string> undo_staging(int folder, const fs::path& folder_path, const std::string& name) {
  auto staging = StagingFolder::open(folder, name);
  if (!staging) return std::nullopt;  // not a folder: no install made it
  const fs::path where = folder_path / name;
  const StagingList list = staging->read_list();
  if (auto odd = staging->odd_entry(list))
    return "An update that was cut short was left as it is: " + path_text(where / *odd) +
           " is not what this program puts there, so nothing was taken from it.";
  if (list.state != StagingList::State::none) {
    // A list cut short names too little: the old entries kept aside are what to put back.
    std::vector<std::string> names = list.names;
    if (list.state == StagingList::State::torn) {
      names = entry_names(staging->kept()).value_or(std::vector<std::string>{});
      std::sort(names.begin(), names.end());
    }
    if (auto failure = put_all_back(*staging, folder, names))
      return "An update that was cut short could not be undone: " + *failure + "." + kept_in(where);
    pause_before_install_step("remove the undone list");
    if (auto error = staging->remove_list())
      return "An update that was cut short could not be undone: " + os_error_text(*error) + "." + kept_in(where);
  }
  // Without the list no move is under way: nothing in it is needed any more.
  pause_before_install_step("remove the undone staging folder");
  staging->remove();
  return std::nullopt;
}

// Undoes every staging folder in the program's folder; the caller holds the lock.
std::optional<std::string> undo_all_staging(int folder, const fs::path& folder_path) {
  std::optional<std::string> failure;
  for (const std::string& name : entry_names(folder).value_or(std::vector<std::string>{})) {
    if (!name.starts_with(kStagingPrefix)) continue;
    if (auto problem = undo_staging(folder, folder_path, name); problem && !failure) failure = problem;
  }
  return failure;
}

}  // namespace

std::optional<std::string> undo_interrupted_update(const fs::path& program_path) {
  const fs::path folder = program_path.parent_path();
  const ProgramFolderLock lock(folder);
  // Held: another copy of the program installs or undoes, and what is beside the program is its own.
  if (!lock.taken()) return std::nullopt;
  return undo_all_staging(lock.folder(), folder);
}

std::optional<std::string> swap_in_update(const std::vector<ArchiveFile>& files, const fs::path& program_path) {
  const fs::path folder = program_path.parent_path();
  const std::string program_name = program_path.filename().string();
  const bool has_program = std::any_of(files.begin(), files.end(), [&](const ArchiveFile& f) {
    return f.name == program_name;
  });
  if (!has_program) return "The update does not contain " + path_text(program_name) + ".";

  const ProgramFolderLock lock(folder);
  if (lock.held_elsewhere()) return kAnotherCopyInstalls;
  if (!lock.taken()) return "Could not open the program's folder (" + os_error_text(lock.error()) + ").";
  pause_before_install_step("undo what an earlier install left");
  if (auto problem = undo_all_staging(lock.folder(), folder)) return problem;

  pause_before_install_step("make the staging folder");
  auto made = StagingFolder::make(lock.folder());
  if (const int* error = std::get_if<int>(&made))
    return "Could not make room for the update beside the program (" + os_error_text(*error) + ").";
  StagingFolder& staging = std::get<StagingFolder>(made);
  const auto given_up = [&staging](std::string why) {
    staging.remove();
    return why;
  };

  // The program last, so until the end the old program runs with its own files.
  std::vector<const ArchiveFile*> order;
  for (const auto& f : files)
    if (f.name != program_name) order.push_back(&f);
  for (const auto& f : files)
    if (f.name == program_name) order.push_back(&f);
  std::vector<std::string> names;
  for (const ArchiveFile* f : order) names.push_back(f->name);

  pause_before_install_step("write the new files");
  for (const ArchiveFile* f : order) {
    const unsigned mode = f->name == program_name ? 0755 : (f->mode & 0755) | 0600;
    if (auto error = staging.write_new_file(f->name, f->bytes, mode))
      return given_up("Could not write " + path_text(f->name) + " of the update (" + os_error_text(*error) + ").");
  }
  ::fsync(staging.fresh());
  pause_before_install_step("write the list");
  if (auto error = staging.write_list(names))
    return given_up("Could not write the update beside the program (" + os_error_text(*error) + ").");

  std::optional<std::string> failed;
  for (const std::string& name : names) {
    pause_before_install_step("move " + name);
    if (auto error = put_in(staging, lock.folder(), name)) {
      failed = "Could not put " + path_text(name) + " in place (" + os_error_text(*error) + ")";
      break;
    }
  }
  ::fsync(lock.folder());
  if (!failed) {
    // Once the list is gone the new files stay, even after a power cut.
    pause_before_install_step("remove the list");
    if (auto error = staging.remove_list())
      failed = "Could not finish putting the update in place (" + os_error_text(*error) + ")";
  }
  if (!failed) {
    pause_before_install_step("remove the staging folder");
    staging.remove();
    return std::nullopt;
  }

  if (auto undo_failure = put_all_back(staging, lock.folder(), names))
    return *failed + ", and " + *undo_failure + "." + kept_in(folder / staging.name());
  return given_up(*failed + ". The program and the files beside it were left as they were.");
}

}  // namespace qv
