#pragma once
// Checks that a download stays inside the folder it is given.
#include <optional>
#include <string>
#include <string_view>

#include "common/plain_file_name.h"

namespace qv {

// The refusal for a folder and name that could put the file anywhere else, or none when they are
// fine: the name must be plain (is_plain_file_name), the folder not empty and without a NUL.
std::optional<std::string> download_target_refusal(std::string_view folder, std::string_view name);

}  // namespace qv
