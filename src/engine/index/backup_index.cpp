#include "engine/index/backup_index.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/flags.h"
#include "app/settings.h"
#include "common/free_memory.h"
#include "common/text.h"
#include "common/task_pool.h"
#include "engine/backup_folder/gate.h"
#include "engine/backup_folder/destination.h"
#include "engine/index/backup_tree_walk.h"
#include "engine/threads/filing_thread.h"
#include "common/fold_case.h"
#include "engine/copy/older_copies.h"
#include "engine/index/pair_lookup.h"
#include "engine/threads/parallel_sort.h"
#include "common/path_components.h"
#include "engine/threads/worker_threads.h"

namespace qv {

void BackupIndex::append_rel(std::string& out, uint32_t copy_folder, bool as_text) const {
  uint32_t chain[256];
  size_t depth = 0;
  std::vector<uint32_t> deep;  // only for trees deeper than the array
  for (uint32_t at = copy_folder; copy_folders_[at].parent != kNoFolder; at = copy_folders_[at].parent) {
    if (depth < std::size(chain)) chain[depth] = at;
    else deep.push_back(at);
    ++depth;
  }
  for (size_t i = depth; i-- > 0;) {
    const uint32_t at = i < std::size(chain) ? chain[i] : deep[i - std::size(chain)];
    const std::string_view name = names_[copy_folders_[at].name];
    if (as_text) out += utf8_lossy(name);
    else out += name;
    out += '/';
  }
}

std::string BackupIndex::rel(const IndexEntry& entry) const {
  const StoredCopy& first = copies_[entry.first_copy];
  std::string text;
  append_rel(text, first.folder, true);
  text += utf8_lossy(names_[first.name]);
  return text;
}

std::string BackupIndex::key(const IndexEntry& entry) const {
  const std::string_view folder = folder_keys_[entry.folder];
  std::string text;
  text.reserve(folder.size() + 1 + lower_name(entry).size());
  if (!folder.empty()) text.append(folder).push_back('/');
  text.append(lower_name(entry));
  return text;
}

size_t BackupIndex::name_at(const IndexEntry& entry) const {
  const size_t folder = folder_keys_[entry.folder].size();
  return folder == 0 ? 0 : folder + 1;
}

FileVersion BackupIndex::version_of(const StoredCopy& copy) const {
  const Tree& tree = trees_[copy.tree];
  FileVersion version;
  version.path = tree.folder;
  if (!version.path.ends_with('/')) version.path += '/';
  append_rel(version.path, copy.folder, false);
  version.path += names_[copy.name];
  version.when = tree.when;
  version.size = copy.size;
  version.modified = copy.modified;
  return version;
}

std::vector<FileVersion> BackupIndex::versions(const IndexEntry& entry) const {
  // The current copies come first, the one met last in front; then the older ones as met.
  std::vector<FileVersion> current, older;
  for (uint32_t at = entry.first_copy; at != kNoCopy; at = copies_[at].next) {
    (copies_[at].tree == 0 ? current : older).push_back(version_of(copies_[at]));
  }
  std::reverse(current.begin(), current.end());
  for (FileVersion& version : older) current.push_back(std::move(version));
  return current;
}

// Files every stored copy under its entry while the trees are walked: the walk's thread keeps the
// names and folders, a second thread files the copies under their entries.
class IndexBuilder final : public TreeVisitor {
 public:
  explicit IndexBuilder(BackupIndex& index) : index_(index), filing_(FileCopy{this}) {
    index_.folder_keys_.emplace_back();  // the top of every tree
    lower_folder_pairs_.push_back(pair_key(BackupIndex::kNoFolder, 0));
  }

  void add_tree(const std::filesystem::path& folder, const std::optional<std::string>& skip, int64_t when) {
    const auto tree = static_cast<uint32_t>(index_.trees_.size());
    index_.trees_.push_back({folder.native(), when});
    const auto top = static_cast<uint32_t>(index_.copy_folders_.size());
    index_.copy_folders_.push_back({BackupIndex::kNoFolder, tree});
    lower_folder_of_.push_back(0);
    tree_ = tree;
    walk_backup_tree(folder, top, skip, *this);
  }

  void finish() {
    filing_.finish();
    // What only filing needed goes before the orders are made, so the two never take memory at once.
    entry_lookup_ = PairLookup();
    lower_folder_lookup_ = PairLookup();
    std::vector<uint32_t>().swap(last_copy_);
    std::vector<uint32_t>().swap(lower_of_name_);
    std::vector<uint64_t>().swap(lower_folder_pairs_);
    index_.names_.stop_adding();
    index_.lower_names_.stop_adding();
    index_.copy_folders_.shrink_to_fit();
    index_.folder_keys_.shrink_to_fit();
    give_back_free_memory();  // the orders below then fit in what filing needed
    // Three orders of the same entries, each on a thread of its own; what one throws is thrown here.
    auto by_folder = std::async(std::launch::async, [&] {
      group_entries(static_cast<uint32_t>(index_.folder_keys_.size()), &IndexEntry::folder, index_.folder_start_,
                    index_.in_folder_);
    });
    auto by_recency = std::async(std::launch::async, [&] { order_by_recency(); });
    group_entries(index_.lower_names_.size(), &IndexEntry::name, index_.named_start_, index_.named_,
                  &index_.named_folders_);
    by_folder.get();
    by_recency.get();
  }

  uint32_t folder(uint32_t parent, std::string_view name) override {
    const uint32_t raw = index_.names_.intern(name);
    const auto id = static_cast<uint32_t>(index_.copy_folders_.size());
    index_.copy_folders_.push_back({parent, raw});
    lower_folder_of_.push_back(lower_folder(lower_folder_of_[parent], lower_name_of(raw)));
    return id;
  }

  void file(uint32_t parent, std::string_view name, uint64_t size, int64_t modified) override {
    const uint32_t raw = index_.names_.intern(name);
    filing_.add({size, modified, parent, raw, lower_folder_of_[parent], lower_name_of(raw), tree_});
  }

 private:
  // A copy met by the walk, with its lower-case folder and name, on its way to the filing thread.
  struct Met {
    uint64_t size;
    int64_t modified;
    uint32_t parent, name, lower_folder, lower_name, tree;
  };

  // On the filing thread.
  void file_copy(const Met& met) {
    const auto copy = static_cast<uint32_t>(index_.copies_.size());
    index_.copies_.push_back({met.size, met.modified, met.parent, met.name, BackupIndex::kNoCopy, met.tree});
    auto& entries = index_.entries;
    const auto count = static_cast<uint32_t>(entries.size());
    const uint32_t at = entry_lookup_.find_or_add(pair_key(met.lower_folder, met.lower_name), count, count,
                                                  [&](uint32_t id) { return pair_key(entries[id].folder, entries[id].name); });
    if (at == count) {
      entries.push_back({met.lower_folder, met.lower_name, copy, false, met.modified});
      last_copy_.push_back(copy);
    } else {
      index_.copies_[last_copy_[at]].next = copy;
      last_copy_[at] = copy;
    }
    // The current copies are walked first, and the one met last leads the versions.
    if (met.tree == 0) {
      entries[at].in_latest = true;
      entries[at].newest_modified = met.modified;
    }
  }

  struct FileCopy {
    IndexBuilder* builder;
    void operator()(const Met& met) const { builder->file_copy(met); }
  };

  // Counting sort of the entries' positions by one of their ids.
  // `folders`, when given, gets each member's folder beside it.
  void group_entries(uint32_t groups, uint32_t IndexEntry::*id, std::vector<uint32_t>& start,
                     std::vector<uint32_t>& members, std::vector<uint32_t>* folders = nullptr) {
    start.assign(static_cast<size_t>(groups) + 1, 0);
    for (const IndexEntry& entry : index_.entries) ++start[entry.*id + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    members.resize(index_.entries.size());
    if (folders) folders->resize(index_.entries.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    uint32_t at = 0;
    for (const IndexEntry& entry : index_.entries) {
      const uint32_t slot = next[entry.*id]++;
      members[slot] = at++;
      if (folders) (*folders)[slot] = entry.folder;
    }
  }

  void order_by_recency() {
    // Current copies first, then the newest, as one number (modification times are never below 0
    // nor near 2^62); then in index order. Twelve bytes a key, as millions of them are sorted.
    struct __attribute__((packed, aligned(4))) Key {
      uint64_t rank;
      uint32_t at;
    };
    std::vector<Key> keys;
    keys.reserve(index_.entries.size());
    uint32_t at = 0;
    for (const IndexEntry& entry : index_.entries) {
      const auto modified = static_cast<uint64_t>(std::clamp<int64_t>(entry.newest_modified, 0, (int64_t{1} << 62) - 1));
      keys.push_back({(static_cast<uint64_t>(entry.in_latest) << 62) | modified, at++});
    }
    index_.by_recency_.reserve(keys.size());
    sort_in_parallel_and_take(keys, [](const Key& a, const Key& b) {
      return a.rank != b.rank ? a.rank > b.rank : a.at < b.at;
    }, worker_threads(), [&](const Key& key) { index_.by_recency_.push_back(key.at); });
  }

  uint32_t lower_name_of(uint32_t raw) {
    if (raw >= lower_of_name_.size()) lower_of_name_.resize(raw + 1, UINT32_MAX);
    uint32_t& lower = lower_of_name_[raw];
    if (lower == UINT32_MAX) lower = index_.lower_names_.intern(lower_text(utf8_lossy(index_.names_[raw])));
    return lower;
  }

  uint32_t lower_folder(uint32_t parent, uint32_t name) {
    const auto count = static_cast<uint32_t>(lower_folder_pairs_.size());
    const uint32_t id = lower_folder_lookup_.find_or_add(pair_key(parent, name), count, count,
                                                         [&](uint32_t at) { return lower_folder_pairs_[at]; });
    if (id == count) {
      lower_folder_pairs_.push_back(pair_key(parent, name));
      const std::string& above = index_.folder_keys_[parent];
      const std::string_view own = index_.lower_names_[name];
      index_.folder_keys_.push_back(above.empty() ? std::string(own) : above + "/" + std::string(own));
    }
    return id;
  }

  BackupIndex& index_;
  uint32_t tree_ = 0;
  // The walk's thread.
  PairLookup lower_folder_lookup_;
  std::vector<uint32_t> lower_of_name_;       // per name, its lower-case name
  std::vector<uint32_t> lower_folder_of_;     // per walked folder, its lower-case folder
  std::vector<uint64_t> lower_folder_pairs_;  // per lower-case folder, (parent, name)
  // The filing thread, until finish().
  PairLookup entry_lookup_;
  std::vector<uint32_t> last_copy_;  // per entry, its last copy so far
  FilingThread<Met, FileCopy> filing_;  // last: its thread files into the members above
};

IndexHandle build_backup_index(const std::filesystem::path& folder, std::vector<BackupSource> sources) {
  auto index = std::make_shared<BackupIndex>();
  index->root = folder;
  index->sources = std::move(sources);
  {
    IndexBuilder builder(*index);
    builder.add_tree(folder, std::string(kOlderCopiesFolder), 0);
    const std::vector<OlderCopySet> sets = list_older_copy_sets(folder);
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) builder.add_tree(set->path, std::nullopt, set->when);
    builder.finish();
  }
  index->built = std::chrono::steady_clock::now();
  return index;
}

namespace {

bool fresh_for(const IndexHandle& index, const std::filesystem::path& folder, std::chrono::steady_clock::time_point now) {
  return index && same_components(index->root, folder) && now - index->built < kIndexMaxAge;
}

// `generation` is the backup's when the caller began, before it read the settings: a change since
// then makes the index in the slot too old for it, and keeps this build's out of a later one's place.
IndexHandle lookup_or_build(const std::filesystem::path& folder,
                            const std::function<std::vector<BackupSource>()>& sources_now,
                            std::chrono::steady_clock::time_point now, uint64_t generation) {
  std::lock_guard build_guard(backup_index_build_lock());
  if (IndexHandle cached = cached_backup_index(generation); fresh_for(cached, folder, now)) return cached;
  IndexHandle index = build_backup_index(folder, sources_now());
  store_backup_index(index, generation);
  // The build's own tables, and the index it replaced, are freed by now: give them back, as the
  // index may now be kept for an hour.
  give_back_free_memory();
  return index;
}

}  // namespace

IndexHandle index_of_folder(const std::filesystem::path& folder,
                            const std::function<std::vector<BackupSource>()>& sources_now,
                            std::chrono::steady_clock::time_point now) {
  return lookup_or_build(folder, sources_now, now, backup_index_generation());
}

std::variant<IndexHandle, std::string> backup_index() {
  const uint64_t generation = backup_index_generation();
  auto folder = backup_folder_or_error();
  if (auto* refusal = std::get_if<std::string>(&folder)) return *refusal;
  return lookup_or_build(std::get<std::filesystem::path>(folder), [] { return backup_sources(load_settings()); },
                         std::chrono::steady_clock::now(), generation);
}

void prepare_backup_index_in_background() {
  try {
    run_on_pool([] {
      const uint64_t generation = backup_index_generation();
      const Settings settings = load_settings();
      if (!settings.dest) return;
      std::error_code error;
      if (!std::filesystem::is_directory(settings.dest->root, error)) return;
      const std::filesystem::path folder = backup_folder_path(*settings.dest);
      if (!std::filesystem::is_directory(folder, error)) return;
      // Waits while another build runs, and then walks nothing when that one is fresh enough.
      // What goes wrong is dropped by the pool: the next search builds the index itself and reports it.
      lookup_or_build(folder, [&] { return backup_sources(settings); }, std::chrono::steady_clock::now(), generation);
    });
  } catch (const std::system_error&) {
    // No thread to start it on: the next search builds the index itself.
  }
}

void keep_backup_index_ready() {
  set_backup_index_rebuild(prepare_backup_index_in_background);
  prepare_backup_index_in_background();
}

}  // namespace qv
