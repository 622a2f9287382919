#pragma once
// The list of an update's names that its staging folder holds while the moves are under way.
// Each name ends with a NUL byte and the list ends with a mark that no name can be, so a list cut
// short (the power went while it was written) is known for what it is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// No update holds more than a few names.
inline constexpr size_t kMaxNamesListBytes = 1 << 20;

std::string names_list_text(const std::vector<std::string>& names);

// The names of a whole list, in their order; nothing when the text is not one: cut short,
// longer than kMaxNamesListBytes, empty, anything after the end mark, a name that is not one
// plain component of a folder, or a name given twice.
std::optional<std::vector<std::string>> read_names_list_text(std::string_view text);

}  // namespace qv
