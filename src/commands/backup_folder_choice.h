#pragma once
// The backup folder a place gets from the name typed for it, judged as "Use this folder" takes it:
// set_destination applies this choice, and the page's preview and the place's row tell it before
// the click.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json_record.h"
#include "engine/backup_folder/judgement.h"

namespace qv {

struct BackupFolderChoice {
  std::string name;              // the folder's name inside the place; empty when none can be made of what was typed
  std::filesystem::path folder;  // the place joined with the name
  FolderVerdict verdict;
  bool already_there = false;          // the folder holds a backup, or files, besides its mark
  std::optional<std::string> refusal;  // why the folder can't hold the backup, as set_destination says it
  std::string refused_because;         // the same, short, for the place's row: "Family Backup holds other files"
};

// A blank name picks the folder the program goes back to, or a new one (blank_name.h).
BackupFolderChoice choose_backup_folder(const std::string& root, const std::string& typed);

// The page's answer: {name, folder, verdict ("new", "found", "continued" or "refused"), message,
// note}. The message is what the preview adds: the refusal, or that the backup there goes on; the
// note is the place row's short word of the same.
ojson backup_folder_choice_json(const BackupFolderChoice& choice);

}  // namespace qv
