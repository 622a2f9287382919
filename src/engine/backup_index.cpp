#include "engine/backup_index.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "app/flags.h"
#include "app/settings.h"
#include "engine/backup_folder_gate.h"
#include "engine/backup_tree_walk.h"
#include "engine/fold_case.h"
#include "engine/older_copies.h"

namespace qv {
namespace {

class IndexBuilder {
 public:
  explicit IndexBuilder(BackupIndex& index) : index_(index) {}

  // Files one stored copy under its entry; the current copy goes first.
  void add_file_version(const std::string& rel, FileVersion version, bool current) {
    std::string key = lower_text(rel);
    auto [slot, added] = positions_.try_emplace(key, index_.entries.size());
    if (added) {
      const size_t slash = key.rfind('/');
      IndexEntry entry;
      entry.rel = rel;
      entry.name_at = slash == std::string::npos ? 0 : slash + 1;
      entry.key = std::move(key);
      index_.entries.push_back(std::move(entry));
    }
    IndexEntry& entry = index_.entries[slot->second];
    if (current) {
      entry.in_latest = true;
      entry.versions.insert(entry.versions.begin(), std::move(version));
    } else {
      entry.versions.push_back(std::move(version));
    }
  }

  void add_tree(const std::filesystem::path& folder, const std::optional<std::string>& skip, int64_t when) {
    walk_backup_tree(folder, skip, [&](const std::string& rel, const std::filesystem::path& full,
                                       const struct stat& status) {
      add_file_version(rel, FileVersion{full, when, static_cast<uint64_t>(status.st_size), modified_secs(status)},
                       when == 0);
    });
  }

 private:
  BackupIndex& index_;
  std::unordered_map<std::string, size_t> positions_;
};

bool fresh_for(const IndexHandle& index, const std::filesystem::path& folder) {
  return index && same_components(index->root, folder) &&
         std::chrono::steady_clock::now() - index->built < kIndexMaxAge;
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
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) builder.add_tree(set->path, std::nullopt, set->when);
  }
  index->built = std::chrono::steady_clock::now();
  return index;
}

IndexHandle index_of_folder(const std::filesystem::path& folder,
                            const std::function<std::vector<BackupSource>()>& sources_now) {
  std::lock_guard build_guard(backup_index_build_lock());
  if (IndexHandle cached = cached_backup_index(); fresh_for(cached, folder)) return cached;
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
