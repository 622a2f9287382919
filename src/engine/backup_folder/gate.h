#pragma once
// The gate every reader of the backup passes first: the backup folder of the current
// destination, or the one sentence that tells the user why the backup cannot be read.
#include <filesystem>
#include <string>
#include <variant>

namespace qv {

std::variant<std::filesystem::path, std::string> backup_folder_or_error();

}  // namespace qv
