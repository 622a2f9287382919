#pragma once
// The backup folder a place gets when the user leaves the folder's name blank.
#include <filesystem>
#include <string>

namespace qv {

// The name of the folder directly inside root that a blank name picks, only ever a folder proven
// ours or a new one: the folder of ours the record kept last; else the newest one marked for this
// computer and user (its records were lost); else today's default name, numbered ("... (2)") when
// a folder that is not empty and not ours has it. A backup from before marks that the record does
// not prove ours is continued only by typing its name. Links are not followed.
std::string folder_for_blank_name(const std::filesystem::path& root);

}  // namespace qv
