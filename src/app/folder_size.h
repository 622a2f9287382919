#pragma once
// The size of a folder (the backup folder, for Home), measured in the background and never waited
// for: a walk of a big backup on a slow drive or a share takes minutes, and Home must answer at
// once. One cached figure, at most five minutes old before it is measured again, and one walk per
// folder at a time; callers meanwhile get the last figure and are told a newer one is on its way.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qv {

struct FolderSizeFigure {
  std::optional<uint64_t> bytes;  // none until a first walk of the folder has ended
  int64_t measured_at = 0;        // Unix seconds at the start of the walk behind `bytes`
  bool measuring = false;         // a walk for a newer figure runs now
};

// Answers at once. When the figure of the folder is missing, at least 300 seconds old or outdated
// by clear_folder_size_cache, starts a walk in the background unless one of that folder runs
// already. The walk counts symbolic links as themselves and unreadable entries as nothing.
FolderSizeFigure folder_size_figure(const std::filesystem::path& path);
// The same at a given moment of the monotonic clock (tests inject time here).
FolderSizeFigure folder_size_figure(const std::filesystem::path& path, std::chrono::steady_clock::time_point now);

// The backup folder's contents changed or it moved: its figure is outdated. It is still answered,
// with its time, until the next walk ends.
void clear_folder_size_cache();

// For tests of the program: while held, walks wait before they list anything; how many walks have
// started since the program began, and how many run now.
void hold_folder_walks(bool on);
struct FolderWalks {
  uint64_t started = 0;
  uint64_t running = 0;
};
FolderWalks folder_walks();

}  // namespace qv
