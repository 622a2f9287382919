#pragma once
// The index of one backup folder: every backed-up file with its current copy and its older
// copies, built by walking the tree and kept in the process-wide slot for up to an hour.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/backup_sources.h"

namespace qv {

struct FileVersion {
  std::string path;  // the stored copy (the path's own bytes; a string keeps the index small)
  int64_t when = 0;            // 0 for the current copy, else the time of its dated set
  uint64_t size = 0;
  int64_t modified = 0;        // Unix seconds
};

struct IndexEntry {
  std::string rel;                     // as the first copy met writes it
  std::string key;                     // rel lower-cased; unique in the index
  std::vector<FileVersion> versions;   // the current copy first, then older copies, newest first
  size_t name_at = 0;                  // where the file name begins in key
  bool in_latest = false;              // a current copy exists
};

// Never changed once built; shared by handle, so a search may keep using one the cache dropped.
class BackupIndex {
 public:
  std::filesystem::path root;
  std::vector<BackupSource> sources;
  std::vector<IndexEntry> entries;
  std::chrono::steady_clock::time_point built;
};

using IndexHandle = std::shared_ptr<const BackupIndex>;

// An index younger than this is reused for the same backup folder.
inline constexpr std::chrono::seconds kIndexMaxAge{3600};

// Walks the current copies (leaving out the top-level "Older copies") and then every dated set,
// newest first.
IndexHandle build_backup_index(const std::filesystem::path& folder, std::vector<BackupSource> sources);

// The cached index of `folder` when it is fresh, else a new one built from the sources that
// `sources_now` gives; the build lock is held for the whole lookup. `now` is the monotonic time
// the cached index's age is measured at (tests pass their own).
IndexHandle index_of_folder(const std::filesystem::path& folder,
                            const std::function<std::vector<BackupSource>()>& sources_now,
                            std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The index of the current destination's backup folder, or the sentence that says why the
// backup cannot be read.
std::variant<IndexHandle, std::string> backup_index();

}  // namespace qv
