#pragma once
// Checks that a download stays inside the folder it is given.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A plain name: not empty, not "." or "..", no "/" and no control characters (NUL included).
bool is_plain_file_name(std::string_view name);
// The refusal for a folder and name that could put the file anywhere else, or none when they are fine.
std::optional<std::string> download_target_refusal(std::string_view folder, std::string_view name);

}  // namespace qv
