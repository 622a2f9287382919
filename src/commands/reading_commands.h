#pragma once
// The page's commands that read the backup and the folders of the computer, as command outcomes.
#include <optional>
#include <string>

#include "app/settings.h"
#include "commands/command.h"

namespace qv {

Outcome find_files_command(const std::string& query);
Outcome browse_command(const std::string& path);
Outcome home_files_command();
Outcome start_restore_command(AppState& state, const std::string& path, const std::string& name,
                              const std::optional<std::string>& into);
Outcome user_folders_command();
Outcome folder_size_command(const std::string& path);
// What a first backup of the plan the page holds copies; its backup folder is the stored destination's.
Outcome plan_estimate_command(const Settings& plan);
// True when a backup of the whole user folder copies the folder at the path.
Outcome home_backup_copies_command(const std::string& path);
Outcome find_folders_command(const std::string& query);
Outcome pick_folder_command(const std::optional<std::string>& start, const std::optional<std::string>& title);

}  // namespace qv
