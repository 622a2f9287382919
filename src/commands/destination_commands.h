#pragma once
// The two commands that change where the backup is kept: picking a destination and renaming the
// backup folder. Both run on the pool and answer every outcome as an ActionReply.
#include <string>

#include "app/app_state.h"
#include "common/json_record.h"
#include "engine/backup/action_reply.h"

namespace qv {

// Checks the place, picks or creates the backup folder, proves files can be written there and
// saves it as the destination.
ActionReply set_destination(const std::string& root, const std::string& kind, const std::string& label,
                            const std::string& folder);

// What set_destination would make of the name typed (blank or not) for root: the folder it takes
// and whether the backup may go there (backup_folder_choice.h), for the page to tell before the click.
ojson backup_folder_verdict(const std::string& root, const std::string& folder);

// Renames the backup folder on the destination and records the new name; refused while a job runs.
ActionReply rename_backup_folder(const std::string& name, const SharedJob& job);

}  // namespace qv
