#pragma once
// The two commands that change where the backup is kept: picking a destination and renaming the
// backup folder. Both run on the pool and answer every outcome as an ActionReply.
#include <string>

#include "app/app_state.h"
#include "engine/action_reply.h"

namespace qv {

// Checks the place, picks or creates the backup folder, proves files can be written there and
// saves it as the destination.
ActionReply set_destination(const std::string& root, const std::string& kind, const std::string& label,
                            const std::string& folder);

// The name of the backup folder that set_destination picks on root when the name is left blank.
std::string blank_name_folder(const std::string& root);

// Renames the backup folder on the destination and records the new name; refused while a job runs.
ActionReply rename_backup_folder(const std::string& name, const SharedJob& job);

}  // namespace qv
