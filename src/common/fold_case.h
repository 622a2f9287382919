#pragma once
// Lower-casing of names and paths for comparisons, fast for plain ASCII.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// Full Unicode lower-casing; ASCII text skips the Unicode tables.
std::string lower_text(std::string_view utf8);
// The path as text (invalid UTF-8 replaced), lower-cased.
std::string lower_path_text(const std::filesystem::path& path);

// One key for every spelling that some drive which ignores case could take for one name: exFAT
// and FAT compare upper-cased names, APFS and HFS+ fold case and ignore Unicode normalization.
// Full case folding with compatibility normalization, once more after upper-casing (so "ı" meets
// "i" as it does under exFAT's upper-casing). It groups more than any one drive does ("report2"
// and "report²" are two files everywhere), so it serves only where grouping more is harmless:
// names that take turns or get numbers. Whether two names are one file only the drive can tell.
std::string same_name_key(std::string_view utf8);
std::string same_path_key(const std::filesystem::path& path);

}  // namespace qv
