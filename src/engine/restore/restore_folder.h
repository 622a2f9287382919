#pragma once
// The new dated folder that a restore copies into, so that nothing on the computer is overwritten.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

// The name without \ / : * ? " < > |; "files" when nothing is left.
std::string clean_restore_name(std::string_view name);

// Creates "Restored {name} {stamp}" (the name cut short when the folder's name would not fit) inside `into` (with any missing parents), or the first free
// "Restored files {stamp} ({n})" from n = 2 when that name is taken. Gives the new folder, or the
// system's error text.
std::variant<std::filesystem::path, std::string> make_restore_folder(const std::filesystem::path& into,
                                                                     std::string_view name, std::string_view stamp);

}  // namespace qv
