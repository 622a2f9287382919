#pragma once
// Listing one folder of the backup for the Get files back screen.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace qv {

// One listed entry as {name, path, is_dir, size, modified}, or nothing for the backup's own files
// (`at_top`: the folder is the backup folder itself) and entries whose status cannot be read.
// `shown_folder` is the folder's path as the page knows it; `dir_fd` the open folder the entry is
// read from.
std::optional<nlohmann::ordered_json> browse_entry(int dir_fd, const char* raw_name, const std::filesystem::path& shown_folder,
                                                   bool at_top);

// {root, path, entries} of a folder of `folder` (the backup folder itself for an empty path):
// folders first, then by lower-case name. Refuses with one sentence.
std::variant<nlohmann::ordered_json, std::string> browse_folder(const std::filesystem::path& folder, std::string_view path);

// The command: the same over the current destination's backup folder.
std::variant<nlohmann::ordered_json, std::string> browse(std::string_view path);

}  // namespace qv
