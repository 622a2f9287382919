#include "app/folder_size.h"

#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "app/app_state.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

struct SizeEntry {
  fs::path path;
  std::chrono::steady_clock::time_point measured_at;
  uint64_t bytes = 0;
};

Locked<std::optional<SizeEntry>>& size_cache() {
  static Locked<std::optional<SizeEntry>> cache;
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

}  // namespace

uint64_t folder_size_cached(const fs::path& path, std::chrono::steady_clock::time_point now) {
  const fs::path key = comparable(path);
  auto& cache = size_cache();
  {
    std::lock_guard hold(cache.mutex);
    if (cache.value && cache.value->path == key &&
        std::chrono::duration_cast<std::chrono::seconds>(now - cache.value->measured_at).count() <= 299)
      return cache.value->bytes;
  }
  const uint64_t total = walk_size(path);
  std::lock_guard hold(cache.mutex);
  cache.value = SizeEntry{key, now, total};
  return total;
}

uint64_t folder_size_cached(const fs::path& path) {
  return folder_size_cached(path, std::chrono::steady_clock::now());
}

void clear_folder_size_cache() {
  auto& cache = size_cache();
  std::lock_guard hold(cache.mutex);
  cache.value.reset();
}

}  // namespace qv
