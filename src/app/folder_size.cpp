#include "app/folder_size.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include <sys/stat.h>

#include "common/local_time.h"
#include "common/task_pool.h"

namespace qv {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::seconds kFreshFor{300};

struct SizeEntry {
  fs::path path;
  Clock::time_point measured_at;
  int64_t measured_at_secs = 0;
  uint64_t bytes = 0;
  bool outdated = false;
};

struct SizeCache {
  std::mutex mutex;
  std::optional<SizeEntry> entry;
  std::set<fs::path> walking;  // folders a walk runs for now
  uint64_t generation = 0;     // moves on at every clear: a walk begun before it is outdated
  uint64_t walks_started = 0;
  std::condition_variable released;
  bool held = false;
};

SizeCache& size_cache() {
  static SizeCache cache;
  return cache;
}

// Component by component, so "a/b/", "a//b" and "a/b" name the same folder.
fs::path comparable(const fs::path& path) {
  fs::path result;
  for (const auto& part : path)
    if (!part.empty()) result /= part;
  return result;
}

// An explicit stack keeps deep trees off the call stack. Symbolic links count as themselves.
uint64_t walk_size(const fs::path& root) {
  uint64_t total = 0;
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        folders.push_back(it->path());
      } else {
        total += static_cast<uint64_t>(info.st_size);
      }
    }
  }
  return total;
}

void walk_in_background(const fs::path& key, Clock::time_point began, int64_t began_secs, uint64_t generation) {
  SizeCache& cache = size_cache();
  {
    std::unique_lock hold(cache.mutex);
    cache.released.wait(hold, [&] { return !cache.held; });
  }
  std::optional<uint64_t> total;
  try {
    total = walk_size(key);
  } catch (...) {
    // Out of memory part way: no figure, and the next caller walks again.
  }
  std::lock_guard hold(cache.mutex);
  cache.walking.erase(key);
  if (total) cache.entry = SizeEntry{key, began, began_secs, *total, generation != cache.generation};
}

}  // namespace

FolderSizeFigure folder_size_figure(const fs::path& path, Clock::time_point now) {
  const fs::path key = comparable(path);
  SizeCache& cache = size_cache();
  std::lock_guard hold(cache.mutex);
  FolderSizeFigure figure;
  const bool known = cache.entry && cache.entry->path == key;
  if (known) {
    figure.bytes = cache.entry->bytes;
    figure.measured_at = cache.entry->measured_at_secs;
    if (!cache.entry->outdated && now - cache.entry->measured_at < kFreshFor) return figure;
  }
  figure.measuring = true;
  if (!cache.walking.insert(key).second) return figure;
  ++cache.walks_started;
  const int64_t began_secs = now_secs();
  const uint64_t generation = cache.generation;
  try {
    run_on_pool([key, now, began_secs, generation] { walk_in_background(key, now, began_secs, generation); });
  } catch (...) {
    // No thread for it now: the next caller tries again.
    cache.walking.erase(key);
    figure.measuring = false;
  }
  return figure;
}

FolderSizeFigure folder_size_figure(const fs::path& path) { return folder_size_figure(path, Clock::now()); }

void clear_folder_size_cache() {
  SizeCache& cache = size_cache();
  std::lock_guard hold(cache.mutex);
  ++cache.generation;
  if (cache.entry) cache.entry->outdated = true;
}

void hold_folder_walks(bool on) {
  SizeCache& cache = size_cache();
  {
    std::lock_guard hold(cache.mutex);
    cache.held = on;
  }
  cache.released.notify_all();
}

FolderWalks folder_walks() {
  SizeCache& cache = size_cache();
  std::lock_guard hold(cache.mutex);
  return {cache.walks_started, cache.walking.size()};
}

}  // namespace qv
