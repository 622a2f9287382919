#pragma once
// The backup folder a place gets when the user leaves the folder's name blank.
#include <filesystem>
#include <string>

namespace qv {

// The name of the folder directly inside root that a blank name picks: the folder of ours the
// record kept last; else one marked for this computer and user (its records were lost); else the
// newest "Quorvale Backup ..." that may hold the backup; else today's default name, numbered
// ("... (2)") when a folder that may not hold the backup has it. Links are not followed.
std::string folder_for_blank_name(const std::filesystem::path& root);

}  // namespace qv
