#pragma once
// The system's folder dialog as the folder commands see it.
#include <optional>
#include <string>

namespace qv {

// Blocks the calling pool thread until the user picks a folder (its path) or cancels (nothing).
// `start` is used only when something exists there.
std::optional<std::string> pick_folder(const std::optional<std::string>& start, const std::optional<std::string>& title);

}  // namespace qv
