/*
 * Works out which folder under a place would hold the backup and whether it may.
 * choose_backup_folder settles the name, joins it to the root, rules out a folder that holds what
 * is being backed up, and then has the folder judged by what is in it. A step that fails fills in
 * the refusal, and a choice without one can be used. backup_folder_choice_json puts the finished
 * choice into words for the page, so it decides nothing about the folder itself.
 */
#include "commands/backup_folder_choice.h"

#include <system_error>
#include <vector>

#include "app/settings.h"
#include "common/path_components.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "engine/backup_folder/blank_name.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/name.h"
#include "engine/place/backup_sources.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// Resolves symbolic links so that two spellings of one folder compare equal. The weak form also
// takes a path whose last parts do not exist yet, as with a new backup folder; on an error the
// path is compared as it was given.
fs::path comparable(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path : real;
}

// A backup folder must never be the home folder, nor be or hold a folder that the backup copies:
// the scan would treat the user's own files there as backup copies.
bool holds_what_the_backup_copies(const fs::path& backup_folder) {
  Settings settings = load_settings();
  fs::path folder = comparable(backup_folder);
  std::vector<fs::path> covered = folders_to_back_up(settings);
  if (auto home = home_folder()) covered.push_back(*home);
  // A source can be wider than the user's folders. If /Users/me is backed up, its Documents folder
  // is covered too, though no source names it, and so can't be picked as the backup folder.
  for (const auto& user_folder : default_folders())
    for (const auto& source : folders_to_back_up(settings))
      if (within_components(comparable(user_folder.path), comparable(source))) covered.push_back(user_folder.path);
  // The covered path is the one tested for lying within the backup folder: with
  // /Users/me/Documents covered, both that folder and /Users/me are turned down.
  for (const auto& path : covered)
    if (within_components(comparable(path), folder)) return true;
  return false;
}

// Why the folder can't hold the backup, in set_destination's words; nothing when it can.
void refuse_by_verdict(BackupFolderChoice& choice) {
  // The refusal shows the full path, while refused_because uses the bare name to stay short in the
  // place's row.
  const std::string shown = path_text(choice.folder);
  const std::string keep_apart = ". Pick another name, so that each backup keeps to its own folder.";
  switch (choice.verdict.standing) {
    case FolderStanding::anothers_backup:
      choice.refusal = "The folder " + shown + " holds " + anothers_backup_words(choice.verdict) + keep_apart;
      choice.refused_because = choice.name + " holds " + anothers_backup_words(choice.verdict);
      return;
    case FolderStanding::unreadable_mark:
      choice.refusal = "The folder " + shown + " " + std::string(kUnreadableMarkWords) + keep_apart;
      choice.refused_because = choice.name + " " + std::string(kUnreadableMarkWords);
      return;
    case FolderStanding::users_files:
      choice.refusal = "There is already a folder called " + shown +
                       " there with other files in it. Pick another name, so that the backup never moves files that "
                       "are not its own.";
      choice.refused_because = choice.name + " holds other files";
      return;
    // The other standings leave the refusal empty, which callers take as leave to use the folder.
    default:
      return;
  }
}

}  // namespace

BackupFolderChoice choose_backup_folder(const std::string& root, const std::string& typed) {
  BackupFolderChoice choice;
  // With no name given, a backup folder of ours on this drive is gone back to, whatever its name.
  const std::string chosen = trim_unicode(typed).empty() ? folder_for_blank_name(root) : typed;
  auto name = clean_folder_name(chosen);
  if (!name) {
    // The folder and the verdict keep their defaults here; the empty name tells
    // backup_folder_choice_json to show no path.
    choice.refusal = folder_name_refusal(chosen);
    return choice;
  }
  choice.name = *name;
  choice.folder = join_owned(fs::path(root), choice.name);
  // Comes before the judgement, so such a folder is refused whatever mark or files it has.
  if (holds_what_the_backup_copies(choice.folder)) {
    choice.refusal = "The backup can't go in " + path_text(choice.folder) +
                     ": that folder holds files that the backup copies. Pick another drive or folder name.";
    choice.refused_because = choice.name + " holds files that the backup copies";
    return choice;
  }
  std::error_code ec;
  // Taken now because set_destination makes the folder afterwards and still needs to know whether
  // it was there before. A missing folder, or an error in looking for it, gives false.
  choice.already_there = fs::is_directory(choice.folder, ec) && holds_more_than_its_mark(choice.folder);
  choice.verdict = judge_backup_folder(choice.folder);
  refuse_by_verdict(choice);
  return choice;
}

ojson backup_folder_choice_json(const BackupFolderChoice& choice) {
  const std::string shown = choice.name.empty() ? "" : path_text(choice.folder);
  // These values stand when no branch below applies: a new folder has nothing to tell, so its
  // message and note stay empty.
  std::string verdict = "new", message, note;
  if (choice.refusal) {
    verdict = "refused";
    message = *choice.refusal;
    note = choice.refused_because;
  } else if (choice.verdict.standing == FolderStanding::from_before_marks) {
    // Tested ahead of already_there, because a folder with an earlier backup can also count as
    // already there and would then be reported as "found", without word of the files that will
    // move.
    verdict = "continued";
    message = shown + " holds an earlier backup. It will be continued, and its files that are not on this PC move "
                      "into \"Older copies\".";
    note = "the backup in " + choice.name + " will be continued";
  } else if (choice.already_there) {
    verdict = "found";
    message = shown + " is already there. New backups add to it.";
    note = "the backup in " + choice.name + " goes on";
  }
  return ojson{{"name", choice.name}, {"folder", shown}, {"verdict", verdict}, {"message", message}, {"note", note}};
}

}  // namespace qv
