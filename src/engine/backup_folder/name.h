#pragma once
// Names of the backup folder inside the destination: what the user typed, made safe, and the default.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A usable folder name from what the user typed, or nothing when none can be made: the
// characters \ / : * ? " < > | and control characters dropped, white space and trailing dots
// trimmed, at most 80 characters, never "Older copies" nor a reserved device name (CON, COM1...).
std::optional<std::string> clean_folder_name(std::string_view typed);

// "Quorvale Backup {mm-dd-yyyy}" with today's local date.
std::string default_backup_folder_name();

// The refusal when no usable name can be made of what was typed: one sentence for its reason.
std::string folder_name_refusal(std::string_view typed);

// The path with the name appended as exactly one more component ("/" and NUL become "_", and
// "", "." and ".." become "_"), so a stored name never leads outside the path.
std::filesystem::path join_owned(const std::filesystem::path& path, std::string_view name);

}  // namespace qv
