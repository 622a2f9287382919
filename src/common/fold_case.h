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

}  // namespace qv
