#pragma once
// The folders directly in the home folder that the user can tick for backing up.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/place/backup_sources.h"

namespace qv {

// A folder of the home folder worth offering, or nothing for hidden, system and linked entries.
std::optional<UserFolder> keep_user_folder(const std::filesystem::path& home, int dir_fd, const char* raw_name);

// The home folder's own folders plus the default folders that exist, by lower-case name.
std::vector<UserFolder> user_folders();

nlohmann::ordered_json user_folder_json(const UserFolder& folder);

}  // namespace qv
