#pragma once
// How a phone's folder inside the backup's "Phones" folder is named.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kPhonesFolderName = "Phones";

// A folder name made from a phone's name: control characters and < > : / \ | ? * " become "_",
// white space is trimmed from both ends and dots from the end. May be empty.
std::string sanitize_name(std::string_view name);

// The folder name a phone of this name starts from: sanitize_name, cut at a character boundary to
// fit one name's 255 bytes, or "Phone" when that leaves nothing.
std::string phone_folder_base(std::string_view name);

// The name of a phone's folder: its stored `folder`, or phone_folder_base of its name when none is
// stored. The copy and the phones answer both go by it.
std::string phone_folder_name(std::string_view name, std::string_view folder);

// The phone folder as text: phones_folder joined with phone_folder_name; empty text when there is
// no phones folder.
std::string phone_folder_path(const std::optional<std::filesystem::path>& phones_folder, std::string_view name,
                              std::string_view folder);

// True for a name that is one plain folder name: not empty, not "." or "..", no "/" and no NUL.
bool is_plain_folder_name(std::string_view name);

}  // namespace qv
