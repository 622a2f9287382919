#pragma once
// The dated sets of older copies inside the backup folder ("Older copies"/{stamp}/{rel}).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kOlderCopiesFolder = "Older copies";

struct OlderCopySet {
  int64_t when = 0;             // Unix seconds of the set's local time
  std::filesystem::path path;   // the set's folder
};

// Moves root/rel to root/"Older copies"/stamp/rel, giving it a free name "{stem} ({n}){ext}"
// when that place is taken. Gives 0, or the errno of the failing step.
int move_to_older_copies(const std::filesystem::path& root, std::string_view rel, std::string_view stamp);

// The time of a dated set: its name read as "%Y-%m-%d %I.%M %p" local time (the earlier instant
// when it exists twice; nothing when it does not exist or does not parse).
std::optional<OlderCopySet> parse_set_name(const std::filesystem::path& entry);

// The dated sets inside backup_folder/"Older copies", oldest first (listing order among equals).
std::vector<OlderCopySet> list_older_copy_sets(const std::filesystem::path& backup_folder);

// Bytes that deleting the set would give back to the volume (the blocks its files hold).
uint64_t older_copy_set_bytes(const std::filesystem::path& set);

}  // namespace qv
