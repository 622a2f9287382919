#pragma once
// The size of a folder, with one short-lived cached entry so that the overview's frequent refreshes
// walk the backup folder at most once every five minutes.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace qv {

// Total bytes under the path (symbolic links count as themselves, unreadable entries as nothing).
// A result at most 299 seconds old for the same path is answered from the cache.
uint64_t folder_size_cached(const std::filesystem::path& path);
// The same at a given moment of the monotonic clock (tests inject time here).
uint64_t folder_size_cached(const std::filesystem::path& path, std::chrono::steady_clock::time_point now);

// Empties the cache; call when the backup folder's contents changed or it moved.
void clear_folder_size_cache();

}  // namespace qv
