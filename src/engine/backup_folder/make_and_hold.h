#pragma once
// A job's first step on the backup's place: the root is opened and judged as the job then holds it,
// and the backup folder is made and opened through that hold. A share or drive that went away since
// an earlier look leaves its folder at the root's path, on the computer's own disk: nothing is made
// or written there, however long the job took before this step.
#include <filesystem>
#include <string>

#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/destination.h"

namespace qv {

struct FolderHoldOutcome {
  enum class Kind {
    held,         // the anchor holds the backup folder
    place_gone,   // the root can't be opened at all
    not_chosen,   // the root is not the place the user chose (a folder left behind, another mount)
    not_ours,     // the folder is someone else's: `refusal` says whose, in a sentence
    failed,       // making or opening the folder failed with `error`
  };
  Kind kind = Kind::held;
  std::string refusal;
  int error = 0;
};

FolderHoldOutcome make_and_hold_backup_folder(const Dest& dest, const std::filesystem::path& folder,
                                              BackupFolderAnchor& anchor);

}  // namespace qv
