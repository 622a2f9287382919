/*
 * Combines the index with the run history and the record of copied files. One pass over the
 * history counts the good runs to this destination, then the candidates for the recent list are
 * chosen: the copied files when the record belongs to this folder, otherwise all files of the
 * latest backup. Both choices meet in the same sort by modification time, and only the first few
 * become records. home_files gathers the inputs and passes on a refusal from the index.
 */
#include "engine/find/home_files.h"

#include <algorithm>
#include <unordered_set>

#include "app/settings.h"
#include "common/ascii_case.h"
#include "common/text.h"
#include "engine/find/file_finder.h"
#include "common/fold_case.h"

namespace qv {

nlohmann::ordered_json home_files_of(const BackupIndex& index, const std::string& dest_root,
                                     const std::vector<Run>& history, const Recent& recent) {
  const Run* newest_good = nullptr;
  size_t backups = 0;
  for (const Run& run : history) {
    if (!run.ok || run.dest != dest_root) continue;
    // The history runs newest first, so the first run that passes is the newest good one.
    if (!newest_good) newest_good = &run;
    ++backups;
  }
  const size_t files = static_cast<size_t>(
      std::count_if(index.entries.begin(), index.entries.end(), [](const IndexEntry& e) { return e.in_latest; }));

  std::vector<const IndexEntry*> candidates;
  // Null when the record of what the last backup copied is another folder's: then nobody knows.
  nlohmann::ordered_json recent_total = nullptr;
  if (ascii_iequals(recent.dir, path_text(index.root))) {
    std::unordered_set<std::string> copied;
    // Index keys are lower-case, so the copied paths are lowered the same way before they are
    // compared.
    for (const std::string& rel : recent.copied) copied.insert(lower_text(rel));
    for (const IndexEntry& entry : index.entries) {
      if (entry.in_latest && copied.contains(index.key(entry))) candidates.push_back(&entry);
    }
    uint64_t total = candidates.size();
    // The larger figure wins: 5 candidates beside a run with 7 new and 2 changed files give 9.
    if (newest_good) total = std::max(total, newest_good->files_new + newest_good->files_changed);
    recent_total = total;
  } else {
    for (const IndexEntry& entry : index.entries) {
      if (entry.in_latest) candidates.push_back(&entry);
    }
  }
  std::vector<std::pair<int64_t, const IndexEntry*>> by_time;
  by_time.reserve(candidates.size());
  for (const IndexEntry* entry : candidates) by_time.emplace_back(index.newest_modified(*entry), entry);
  // Stable, so files with equal times stay in index order.
  std::stable_sort(by_time.begin(), by_time.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  nlohmann::ordered_json recent_files = nlohmann::ordered_json::array();
  for (size_t i = 0; i < by_time.size() && i < kRecentFiles; ++i) {
    recent_files.push_back(file_record(index, *by_time[i].second));
  }
  return {{"backups", backups},
          {"latest", newest_good ? nlohmann::ordered_json(newest_good->when) : nlohmann::ordered_json(nullptr)},
          {"files", files},
          {"recent", std::move(recent_files)},
          {"recent_total", std::move(recent_total)}};
}

std::variant<nlohmann::ordered_json, std::string> home_files() {
  auto index = backup_index();
  if (auto* refusal = std::get_if<std::string>(&index)) return *refusal;
  const Settings settings = load_settings();
  const std::string dest_root = settings.dest ? settings.dest->root : std::string();
  return home_files_of(*std::get<IndexHandle>(index), dest_root, load_history(), load_recent());
}

}  // namespace qv
