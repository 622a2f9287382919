#pragma once
// The index of one backup folder: every backed-up file with its current copy and its older
// copies, built by walking the tree and kept in the process-wide slot for up to an hour.
//
// It is compact, since a backup may hold millions of files: each distinct name is kept once,
// folders are parent links, and a stored copy is its folder, its name and its dated set.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/place/backup_sources.h"
#include "engine/index/name_table.h"

namespace qv {

// One stored copy, as the readers of the index see it.
struct FileVersion {
  std::string path;  // the stored copy (the path's own bytes)
  int64_t when = 0;            // 0 for the current copy, else the time of its dated set
  uint64_t size = 0;
  int64_t modified = 0;        // Unix seconds
};

// One backed-up path (all copies whose paths differ only in letter case). Its texts and copies
// are asked of the index.
struct IndexEntry {
  uint32_t folder = 0;          // its lower-case folder in the index
  uint32_t name = 0;            // its lower-case file name in the index's names
  uint32_t first_copy = 0;      // the first of its copies the walk met
  bool in_latest = false;       // a current copy exists
  int64_t newest_modified = 0;  // the modification time of its first version, kept here for sorting
};

// Never changed once built; shared by handle, so a search may keep using one the cache dropped.
class BackupIndex {
 public:
  std::filesystem::path root;
  std::vector<BackupSource> sources;
  std::deque<IndexEntry> entries;  // in the order the walk first met them
  std::chrono::steady_clock::time_point built;

  // The path inside the backup folder, as the first copy met writes it ("a/b.txt").
  std::string rel(const IndexEntry& entry) const;
  // rel lower-cased; unique in the index.
  std::string key(const IndexEntry& entry) const;
  // Where the file name begins in key.
  size_t name_at(const IndexEntry& entry) const;
  // The lower-case file name.
  std::string_view lower_name(const IndexEntry& entry) const { return lower_names_[entry.name]; }
  // The current copy first when there is one, then the older copies, newest set first.
  std::vector<FileVersion> versions(const IndexEntry& entry) const;
  // The modification time of versions(entry).front().
  int64_t newest_modified(const IndexEntry& entry) const { return entry.newest_modified; }

  // For the finder: every lower-case name (of files and folders), and each folder's lower-case
  // path ("" for the top, else "a/b").
  const NameTable& lower_names() const { return lower_names_; }
  size_t folder_count() const { return folder_keys_.size(); }
  std::string_view folder_key(uint32_t folder) const { return folder_keys_[folder]; }
  // The positions in `entries` of the entries with this lower-case name, in order.
  std::span<const uint32_t> entries_named(uint32_t name) const { return group(named_start_, named_, name); }
  // Their lower-case folders, in the same order: read in a row, where the entries are far apart.
  std::span<const uint32_t> folders_of_named(uint32_t name) const { return group(named_start_, named_folders_, name); }
  // The positions of the entries in this lower-case folder, in order.
  std::span<const uint32_t> entries_in_folder(uint32_t folder) const { return group(folder_start_, in_folder_, folder); }
  // Every entry's position in the order the finder shows equally ranked files: current copies
  // before gone ones, newest first, then in index order.
  std::span<const uint32_t> by_recency() const { return by_recency_; }

 private:
  friend class IndexBuilder;

  struct StoredCopy {
    uint64_t size;
    int64_t modified;
    uint32_t folder;  // in copy_folders_
    uint32_t name;    // in names_ (the name's own bytes)
    uint32_t next;    // the next copy of the same entry, in walk order; kNoCopy at the end
    uint32_t tree;    // in trees_; 0 is the current copies
  };
  struct CopyFolder {
    uint32_t parent;  // kNoFolder for the top of a walked tree
    uint32_t name;    // in names_, or the tree's number at the top
  };
  struct Tree {
    std::string folder;  // the walked folder's path
    int64_t when = 0;    // 0 for the current copies
  };
  static constexpr uint32_t kNoCopy = UINT32_MAX, kNoFolder = UINT32_MAX;

  void append_rel(std::string& out, uint32_t copy_folder, bool as_text) const;
  FileVersion version_of(const StoredCopy& copy) const;

  NameTable names_;         // names as the system's bytes
  NameTable lower_names_;   // names as lower-cased text
  std::vector<CopyFolder> copy_folders_;
  std::deque<StoredCopy> copies_;
  std::vector<Tree> trees_;
  std::vector<std::string> folder_keys_;
  static std::span<const uint32_t> group(const std::vector<uint32_t>& start, const std::vector<uint32_t>& members,
                                         uint32_t at) {
    return std::span<const uint32_t>(members).subspan(start[at], start[at + 1] - start[at]);
  }

  std::vector<uint32_t> named_start_, named_, named_folders_;  // entries grouped by lower-case name
  std::vector<uint32_t> folder_start_, in_folder_;  // entries grouped by lower-case folder
  std::vector<uint32_t> by_recency_;
};

using IndexHandle = std::shared_ptr<const BackupIndex>;

// An index younger than this is reused for the same backup folder.
inline constexpr std::chrono::seconds kIndexMaxAge{3600};

// Walks the current copies (leaving out the top-level "Older copies") and then every dated set,
// newest first.
IndexHandle build_backup_index(const std::filesystem::path& folder, std::vector<BackupSource> sources);

// The cached index of `folder` when it is fresh (and was begun after the backup last changed), else
// a new one built from the sources that `sources_now` gives; the build lock is held for the whole
// lookup, so a lookup waits for a build under way instead of walking too. `now` is the monotonic time
// the cached index's age is measured at (tests pass their own).
IndexHandle index_of_folder(const std::filesystem::path& folder,
                            const std::function<std::vector<BackupSource>()>& sources_now,
                            std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The index of the current destination's backup folder, or the sentence that says why the
// backup cannot be read.
std::variant<IndexHandle, std::string> backup_index();

// Builds the index of the current destination's backup folder on the task pool, so the next
// search finds it ready (or already under way). Only a destination that is there now is walked:
// nothing is mounted for it.
void prepare_backup_index_in_background();

// Prepares the index now and again after every change of the backup or of where it is kept
// (forget_backup_index_and_rebuild). The program does this once at start.
void keep_backup_index_ready();

}  // namespace qv
