#pragma once
// Comparing paths component by component, as the file system sees them.
#include <filesystem>
#include <vector>

namespace qv {

// The path's components, without empty ones (from "//" or a trailing "/") and ".".
std::vector<std::filesystem::path> split_components(const std::filesystem::path& path);
// True when the paths name the same components (empty components, as from "//" or a trailing
// "/", and "." are ignored).
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);
// True when `inner` is `outer` or lies below it, compared component by component.
bool within_components(const std::filesystem::path& inner, const std::filesystem::path& outer);
// True when something is at the path, a link counting as itself (never followed).
bool entry_exists(const std::filesystem::path& path);

}  // namespace qv
