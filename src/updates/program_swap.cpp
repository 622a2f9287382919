#include "updates/program_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "common/text.h"
#include "updates/entry_copy.h"
#include "updates/install_pauses.h"
#include "updates/new_file_identity.h"
#include "updates/program_folder_lock.h"
#include "updates/staging_folder.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAnotherCopyInstalls =
    "Another copy of Quorvale Backup is putting an update in place or taking one back at this moment.";

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Keeps the old entry of `name` aside, then renames the new file over it: the name holds the old
// entry until the new file takes its place, with or without second links. A folder in the way is
// left where it is (the rename over it fails). Nothing, or the system's error.
std::optional<int> put_in(const StagingFolder& staging, int folder, const std::string& name) {
  if (const auto old = entry_status(folder, name); old && !S_ISDIR(old->st_mode))
    if (auto error = staging.keep(folder, name, staging.kept())) return error;
  pause_before_install_step("put the new " + name + " in");
  if (::renameat(staging.fresh(), name.c_str(), folder, name.c_str()) != 0) return errno;
  return std::nullopt;
}

// What putting one name back came to.
struct PutBack {
  enum class Kind { back, left, failed } kind = Kind::back;
  int error = 0;  // when failed
};

// Gives `name` back the entry it had before put_in, whichever step put_in reached, by renames,
// second links and copies alone: nothing that a name held is deleted, the name never stands empty
// where it held a plain file, and nothing is put over what the update did not put there (a file
// the user put at the name since: it is left as it is, and its old entry stays in "old"). At every
// step the old entry is in "old" or at the name, and a new file that was moved in is in "new" or
// at the name, so that a put_back cut short anywhere (a kill, a power cut) is finished by running
// it again: an entry in "old" is still to go back; with none, a file in "new" means the name is as
// it was; with neither, the update added the name.
PutBack put_back(const StagingFolder& staging, int folder, const ListedName& listed) {
  const std::string& name = listed.name;
  pause_before_install_step("put back " + name);
  const auto now = entry_status(folder, name);
  const auto fresh = entry_status(staging.fresh(), name);
  // The update's own file is proven by the identity the list keeps of it; in a list without one,
  // only by a second link of it still in "new".
  const auto holds_the_updates_file = [&] {
    if (listed.identity) return holds_identity(folder, name, *listed.identity);
    return now && fresh && same_entry(*now, *fresh);
  };
  const auto failed = [] { return PutBack{PutBack::Kind::failed, errno}; };
  if (entry_status(staging.kept(), name)) {
    // The name still holds the entry kept aside (its second link or its copy): only that goes.
    if (now && same_file_or_copy(folder, name, staging.kept(), name))
      return ::unlinkat(staging.kept(), name.c_str(), 0) == 0 ? PutBack{} : failed();
    if (now) {
      if (!holds_the_updates_file()) return {PutBack::Kind::left};
      // The new file goes back among the update's files first, so that the name never looks like
      // one the update added once the old entry has left "old".
      if (!fresh)
        if (auto error = staging.keep(folder, name, staging.fresh())) return {PutBack::Kind::failed, *error};
    }
    pause_before_install_step("move the old " + name + " back");
    if (::renameat(staging.kept(), name.c_str(), folder, name.c_str()) != 0) return failed();
    return {};
  }
  if (fresh) return {};  // never moved in, or already put back
  // The update added the name: its file goes back among the update's files. What the user put
  // there since stays, and nothing was there before.
  if (!now || !holds_the_updates_file()) return {};
  if (::renameat(folder, name.c_str(), staging.fresh(), name.c_str()) != 0) return failed();
  return {};
}

// What could not be put back, in one sentence's pieces.
struct NotPutBack {
  std::optional<std::string> failure;  // the first name that could not be, and why
  std::vector<std::string> left;       // names that hold what the update did not put there

  bool empty() const { return !failure && left.empty(); }
};

// Puts every name back in the order the install moved them, the program last: until every other
// name is back, a start after a cut runs the program that began the undo again, never an older
// release whose undo cannot itself be cut short safely.
NotPutBack put_all_back(const StagingFolder& staging, int folder, const std::vector<ListedName>& names) {
  NotPutBack not_back;
  for (const ListedName& listed : names) {
    const PutBack outcome = put_back(staging, folder, listed);
    if (outcome.kind == PutBack::Kind::left) not_back.left.push_back(listed.name);
    if (outcome.kind == PutBack::Kind::failed && !not_back.failure)
      not_back.failure = "could not put the old " + path_text(listed.name) + " back (" + os_error_text(outcome.error) + ")";
  }
  // Before the list goes: once it is gone, what is in the staging folder is taken as not needed.
  ::fsync(folder);
  ::fsync(staging.kept());
  ::fsync(staging.fresh());
  return not_back;
}

// "a", "a and b", "a, b and c".
std::string listed_names(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += path_text(names[i]);
  }
  return text;
}

std::string kept_in(const fs::path& staging) { return " The old files are kept in " + path_text(staging) + "."; }

constexpr const char* kCouldNotUndo = "An update that was cut short could not be undone: ";

// The sentences that tell what could not be put back, and where the old files are.
std::string told(const NotPutBack& not_back, const fs::path& staging) {
  if (not_back.left.empty()) return *not_back.failure + "." + kept_in(staging);
  const bool one = not_back.left.size() == 1;
  std::string text = listed_names(not_back.left) + (one ? " holds" : " hold") +
                     " what the update did not put there, so " + (one ? "it was" : "they were") +
                     " left as " + (one ? "it is" : "they are") + ".";
  if (not_back.failure) text += " It also " + *not_back.failure + ".";
  return text + " The old " + listed_names(not_back.left) + (one ? " is" : " are") + " kept in " +
         path_text(staging / "old") + ".";
}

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
    // A list cut short names too little: the old entries kept aside are what to put back, and
    // without the identities of the new files, nothing is put over a name that holds anything.
    std::vector<ListedName> names = list.names;
    if (list.state == StagingList::State::torn) {
      names.clear();
      for (std::string& kept : entry_names(staging->kept()).value_or(std::vector<std::string>{}))
        names.push_back({std::move(kept), std::nullopt});
      std::sort(names.begin(), names.end(), [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
    }
    if (const NotPutBack not_back = put_all_back(*staging, folder, names); !not_back.empty())
      return (not_back.failure ? kCouldNotUndo : "An update that was cut short could not be wholly undone: ") +
             told(not_back, where);
    pause_before_install_step("remove the undone list");
    if (auto error = staging->remove_list())
      return kCouldNotUndo + os_error_text(*error) + "." + kept_in(where);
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

// Whether an install cut short left a staging folder beside the program: a look that only
// chooses the words of a refusal, never what is done.
bool staging_folder_left(const fs::path& folder) {
  const FileDescriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!open.valid()) return false;
  for (const std::string& name : entry_names(open.get()).value_or(std::vector<std::string>{}))
    if (const auto status = entry_status(open.get(), name);
        name.starts_with(kStagingPrefix) && status && S_ISDIR(status->st_mode))
      return true;
  return false;
}

// Why nothing can be installed or undone while what stands at the lock's name is not ours.
std::string lock_not_ours(const fs::path& folder) {
  return (staging_folder_left(folder) ? kCouldNotUndo : "The update could not be put in place: ") +
         path_text(folder / kProgramFolderLockName) +
         " is not this program's own lock: another user or program put it there, so no update can be put in place "
         "or taken back until it is removed.";
}

}  // namespace

std::optional<std::string> undo_interrupted_update(const fs::path& program_path) {
  const fs::path folder = program_path.parent_path();
  const ProgramFolderLock lock(folder);
  if (lock.not_ours()) return staging_folder_left(folder) ? std::optional(lock_not_ours(folder)) : std::nullopt;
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
  if (lock.not_ours()) return lock_not_ours(folder);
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

  pause_before_install_step("write the new files");
  // Whole even seconds, which every drive keeps as they are (FAT counts in steps of 2 s): the time
  // is part of what tells the update's files from copies the user makes of them.
  const int64_t written_at = static_cast<int64_t>(::time(nullptr)) & ~int64_t{1};
  std::vector<ListedName> names;
  for (const ArchiveFile* f : order) {
    const unsigned mode = f->name == program_name ? 0755 : (f->mode & 0755) | 0600;
    auto error = staging.write_new_file(f->name, f->bytes, mode, written_at);
    const auto written = error ? std::nullopt : entry_status(staging.fresh(), f->name);
    if (!written && !error) error = errno;
    if (error)
      return given_up("Could not write " + path_text(f->name) + " of the update (" + os_error_text(*error) + ").");
    names.push_back({f->name, identity_of(f->bytes, *written)});
  }
  ::fsync(staging.fresh());
  pause_before_install_step("write the list");
  if (auto error = staging.write_list(names))
    return given_up("Could not write the update beside the program (" + os_error_text(*error) + ").");

  std::optional<std::string> failed;
  for (const ListedName& listed : names) {
    pause_before_install_step("move " + listed.name);
    if (auto error = put_in(staging, lock.folder(), listed.name)) {
      failed = "Could not put " + path_text(listed.name) + " in place (" + os_error_text(*error) + ")";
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

  if (const NotPutBack not_back = put_all_back(staging, lock.folder(), names); !not_back.empty()) {
    const fs::path where = folder / staging.name();
    if (not_back.left.empty()) return *failed + ", and " + *not_back.failure + "." + kept_in(where);
    return *failed + ". " + told(not_back, where);
  }
  return given_up(*failed + ". The program and the files beside it were left as they were.");
}

}  // namespace qv
