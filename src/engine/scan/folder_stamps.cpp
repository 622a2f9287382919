#include "engine/scan/folder_stamps.h"

#include <dirent.h>
#include <time.h>

#include <functional>
#include <iterator>

namespace qv {

namespace {

// Wider than the coarsest clock a file system stamps folders with (FAT: 2 seconds).
constexpr time_t kRecentSeconds = 3;

bool is_recent(const timespec& modified) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return modified.tv_sec + kRecentSeconds >= now.tv_sec;
}

bool names_now(const std::filesystem::path& folder, FolderNames& names) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.add(name);
  }
  ::closedir(listing);
  return true;
}

}  // namespace

void FolderNames::add(std::string_view name) {
  count_ += 1;
  // A sum, so the order of the listing does not matter; the hash mixed once more, so that names
  // swapped between folders or repeated do not cancel out.
  const uint64_t hash = std::hash<std::string_view>{}(name);
  sum_ += hash ^ (hash >> 29) ^ (hash * 0x9E3779B97F4A7C15ull);
}

void FolderStamps::add(const std::filesystem::path& folder, const struct stat& status, const FolderNames& names) {
  stamps_.push_back({folder, false, is_recent(status.st_mtim), status.st_ino, status.st_mtim, names});
}

void FolderStamps::add_missing(const std::filesystem::path& folder) {
  Stamp missing;
  missing.folder = folder;
  missing.missing = true;
  stamps_.push_back(std::move(missing));
}

void FolderStamps::take(FolderStamps&& other) {
  if (stamps_.empty()) {
    stamps_ = std::move(other.stamps_);
    return;
  }
  stamps_.insert(stamps_.end(), std::make_move_iterator(other.stamps_.begin()),
                 std::make_move_iterator(other.stamps_.end()));
}

bool FolderStamps::same(const Stamp& stamp) {
  struct stat now {};
  if (::stat(stamp.folder.c_str(), &now) != 0) return stamp.missing;
  if (stamp.missing || !S_ISDIR(now.st_mode) || now.st_ino != stamp.inode ||
      now.st_mtim.tv_sec != stamp.modified.tv_sec || now.st_mtim.tv_nsec != stamp.modified.tv_nsec)
    return false;
  if (!stamp.recent) return true;
  FolderNames names;
  return names_now(stamp.folder, names) && names == stamp.names;
}

bool FolderStamps::unchanged() const {
  for (const Stamp& stamp : stamps_)
    if (!same(stamp)) return false;
  return true;
}

}  // namespace qv
