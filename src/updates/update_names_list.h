#pragma once
// The list of an update's names that its staging folder holds while the moves are under way, each
// with the identity of the new file the install moves in (updates/new_file_identity.h). Each record
// ends with a NUL byte and the list ends with a mark that no record can be, so a list cut short
// (the power went while it was written) is known for what it is. A record is the name alone where
// an earlier install wrote it so; else the name, "/" (never in a name) and the identity.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/new_file_identity.h"

namespace qv {

// No update holds more than a few names.
inline constexpr size_t kMaxNamesListBytes = 1 << 20;

struct ListedName {
  std::string name;
  std::optional<NewFileIdentity> identity;  // nothing in a list of an earlier install

  bool operator==(const ListedName&) const = default;
};

std::string names_list_text(const std::vector<ListedName>& names);

// The records of a whole list, in their order; nothing when the text is not one: cut short,
// longer than kMaxNamesListBytes, empty, anything after the end mark, a name that is not one
// plain component of a folder, an identity that does not read, or a name given twice.
std::optional<std::vector<ListedName>> read_names_list_text(std::string_view text);

}  // namespace qv
