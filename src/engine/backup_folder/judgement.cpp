/*
 * Tells whose backup a folder holds, from the strongest evidence to the weakest: the proof, then
 * the mark inside it, then its contents. judge_backup_folder gives the verdict, and the functions
 * after it turn that into a yes or no, a phrase or a full refusal. Nothing here writes to the
 * folder.
 */
#include "engine/backup_folder/judgement.h"

#include <string>
#include <system_error>

#include "common/path_components.h"
#include "common/text.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/copy/older_copies.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// A backup from before marks: "Older copies" is a folder of its own holding dated sets and nothing
// else. A folder of the user's that happens to be called so holds other things.
bool holds_only_dated_sets(const fs::path& folder) {
  const fs::path older = folder / std::string(kOlderCopiesFolder);
  std::error_code error;
  // The link itself is examined, so a link called "Older copies" does not count.
  if (fs::symlink_status(older, error).type() != fs::file_type::directory) return false;
  bool any = false;
  for (fs::directory_iterator it(older, error), end; it != end; it.increment(error)) {
    if (error) return false;
    std::error_code status_error;
    if (it->symlink_status(status_error).type() != fs::file_type::directory || !parse_set_name(it->path()))
      return false;
    any = true;
  }
  // A failed listing ends the loop like a finished one, so the error is checked again here. An
  // empty folder proves nothing and gives false.
  return !error && any;
}

// A name from a mark, which any drive may hold, made fit for one line of a sentence.
std::string shown_name(std::string_view name) {
  std::string shown;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) shown += c;
  return shown;
}

}  // namespace

FolderVerdict judge_backup_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {};
  // Proof outranks the mark, so a proven folder stays ours even if its mark is unreadable or names
  // someone else.
  if (is_proven_backup_folder(folder)) return {FolderStanding::ours, std::nullopt};
  const FoundMark found = find_backup_folder_mark(folder);
  if (found.state == MarkState::unreadable) return {FolderStanding::unreadable_mark, std::nullopt};
  if (const auto& mark = found.mark) {
    if (mark->owner && same_computer_and_user(*mark->owner, this_backup_owner()))
      return {FolderStanding::ours_unrecorded, mark->owner};
    return {FolderStanding::anothers_backup, mark->owner};
  }
  // A folder with nothing in it beyond a mark gets the same verdict as one that is not there.
  if (!holds_more_than_its_mark(folder)) return {};
  if (holds_only_dated_sets(folder)) return {FolderStanding::from_before_marks, std::nullopt};
  return {FolderStanding::users_files, std::nullopt};
}

bool may_hold_the_backup(const fs::path& folder) { return judge_backup_folder(folder).may_hold_the_backup(); }

std::string anothers_backup_words(const FolderVerdict& verdict) {
  if (!verdict.owner) return "the backup of another computer or user";
  const BackupFolderOwner mine = this_backup_owner();
  const std::string computer = shown_name(verdict.owner->computer), user = shown_name(verdict.owner->user);
  // The raw names are compared and the cleaned ones shown; a name that cleans to nothing is passed
  // over. With the same computer name but a different user, the user is named instead.
  if (!computer.empty() && verdict.owner->computer != mine.computer)
    return "the backup of another computer, \"" + computer + "\"";
  if (!user.empty() && verdict.owner->user != mine.user) return "the backup of another user, \"" + user + "\"";
  return "the backup of another computer or user";
}

// The words carry no final stop, so that a caller can continue the sentence. Standings without a
// case here give nothing, which refusal_to_write_into takes as leave to write.
std::optional<std::string> not_this_backup_words(const fs::path& folder, const FolderVerdict& verdict) {
  const std::string start = "The folder " + path_text(folder) + " ";
  switch (verdict.standing) {
    case FolderStanding::anothers_backup:
      return start + "holds " + anothers_backup_words(verdict) + ", not this backup";
    case FolderStanding::unreadable_mark:
      return start + std::string(kUnreadableMarkWords);
    case FolderStanding::users_files:
      return start + "holds other files, not this backup";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> refusal_to_write_into(const fs::path& folder) {
  const FolderVerdict verdict = judge_backup_folder(folder);
  const auto words = not_this_backup_words(folder, verdict);
  if (!words) return std::nullopt;
  // The last clause depends on what is at stake: the user's own files being moved, or two backups
  // mixing in one folder.
  return *words + ": another drive may be plugged in under the same name. Pick where to keep the backup again, so " +
         (verdict.standing == FolderStanding::users_files ? "that the backup never moves files that are not its own."
                                                          : "that each backup keeps to its own folder.");
}

// Looser than the judgement above: an entry called "Older copies" is enough, whatever its type or
// contents.
bool is_made_backup_folder(const fs::path& folder) {
  return entry_exists(folder / std::string(kOlderCopiesFolder)) || is_proven_backup_folder(folder);
}

}  // namespace qv
