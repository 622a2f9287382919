/*
 * Builds and caches the list of backed-up files, with the stored copies of a file gathered in one
 * entry. A build walks the current tree and then the dated sets, and finds entries by lower-cased
 * path, so copies whose paths differ only in case meet. Lookups share one cached index: under the
 * build lock it is handed out if it is of the same folder and young enough, else a new one is
 * built and stored in its place.
 */
#include "engine/backup_index.h"

#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/flags.h"
#include "app/settings.h"
#include "engine/backup_folder_gate.h"
#include "engine/backup_tree_walk.h"
#include "engine/fold_case.h"
#include "engine/path_components.h"
#include "engine/older_copies.h"
#include "engine/path_components.h"

namespace qv {
namespace {

// Positions of entries, hashed and compared by the entry's key, so building keeps no second copy of the keys.
class KeyPositions {
 public:
  // Hash and Equal point to the vector itself and not to its elements, so it may grow and
  // reallocate, but it must stay where it is while this object lives.
  explicit KeyPositions(const std::vector<IndexEntry>& entries)
      : positions_(0, Hash{&entries}, Equal{&entries}) {}

  std::optional<size_t> find(std::string_view key) const {
    const auto found = positions_.find(key);
    return found == positions_.end() ? std::nullopt : std::optional<size_t>(*found);
  }
  void add(size_t position) { positions_.insert(position); }

 private:
  struct Hash {
    using is_transparent = void;
    const std::vector<IndexEntry>* entries;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    // Goes through the text overload so that a position hashes just as its key does; otherwise
    // find() with a text would miss the entry.
    size_t operator()(size_t position) const { return (*this)(std::string_view((*entries)[position].key)); }
  };
  struct Equal {
    using is_transparent = void;
    const std::vector<IndexEntry>* entries;
    std::string_view key(std::string_view text) const { return text; }
    std::string_view key(size_t position) const { return (*entries)[position].key; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return key(a) == key(b);
    }
  };
  std::unordered_set<size_t, Hash, Equal> positions_;
};

class IndexBuilder {
 public:
  explicit IndexBuilder(BackupIndex& index) : index_(index), positions_(index.entries) {}

  // Files one stored copy under its entry; the current copy goes first.
  void add_file_version(const std::string& rel, FileVersion version, bool current) {
    std::string key = lower_text(rel);
    size_t position;
    if (const auto known = positions_.find(key)) {
      position = *known;
    } else {
      position = index_.entries.size();
      const size_t slash = key.rfind('/');
      IndexEntry entry;
      entry.rel = rel;
      // In "docs/a.txt" the slash is at 4, so the name begins at 5; a file at the top level has no
      // slash and begins at 0.
      entry.name_at = slash == std::string::npos ? 0 : slash + 1;
      entry.key = std::move(key);
      index_.entries.push_back(std::move(entry));
      positions_.add(position);
    }
    IndexEntry& entry = index_.entries[position];
    if (current) {
      entry.in_latest = true;
      entry.versions.insert(entry.versions.begin(), std::move(version));
    } else {
      entry.versions.push_back(std::move(version));
    }
  }

  void add_tree(const std::filesystem::path& folder, const std::optional<std::string>& skip, int64_t when) {
    walk_backup_tree(folder, skip, [&](const std::string& rel, const std::string& full, const struct stat& status) {
      add_file_version(rel, FileVersion{full, when, static_cast<uint64_t>(status.st_size), modified_secs(status)},
                       when == 0);
    });
  }

 private:
  BackupIndex& index_;
  KeyPositions positions_;
};

bool fresh_for(const IndexHandle& index, const std::filesystem::path& folder, std::chrono::steady_clock::time_point now) {
  // A caller that waited for the build lock may bring a time earlier than the end of the build it
  // waited for; the age is then negative and the index counts as fresh. At exactly 3600 seconds it
  // no longer does.
  return index && same_components(index->root, folder) && now - index->built < kIndexMaxAge;
}

}  // namespace

IndexHandle build_backup_index(const std::filesystem::path& folder, std::vector<BackupSource> sources) {
  auto index = std::make_shared<BackupIndex>();
  index->root = folder;
  index->sources = std::move(sources);
  {
    IndexBuilder builder(*index);
    builder.add_tree(folder, std::string(kOlderCopiesFolder), 0);
    const std::vector<OlderCopySet> sets = list_older_copy_sets(folder);
    // Older copies are appended as they are met, so the order of the walks becomes their order in
    // the entry; the list is taken from its end to put the newest first.
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) builder.add_tree(set->path, std::nullopt, set->when);
  }
  index->built = std::chrono::steady_clock::now();
  return index;
}

IndexHandle index_of_folder(const std::filesystem::path& folder,
                            const std::function<std::vector<BackupSource>()>& sources_now,
                            std::chrono::steady_clock::time_point now) {
  // Held through the build too, so of several callers asking for one folder the first walks the
  // tree and the others wait, then find the stored index.
  std::lock_guard build_guard(backup_index_build_lock());
  if (IndexHandle cached = cached_backup_index(); fresh_for(cached, folder, now)) return cached;
  IndexHandle index = build_backup_index(folder, sources_now());
  store_backup_index(index);
  return index;
}

}  // namespace qv

namespace qv {

std::variant<IndexHandle, std::string> backup_index() {
  auto folder = backup_folder_or_error();
  if (auto* refusal = std::get_if<std::string>(&folder)) return *refusal;
  return index_of_folder(std::get<std::filesystem::path>(folder), [] { return backup_sources(load_settings()); });
}

}  // namespace qv
