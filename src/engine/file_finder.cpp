#include "engine/file_finder.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/text.h"
#include "engine/fold_case.h"
#include "engine/search_words.h"

namespace qv {
namespace {

std::string_view stem_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

int rank_of(std::string_view name, std::string_view whole, const std::vector<std::string>& words) {
  if (whole == name || whole == stem_of(name)) return 0;
  for (const std::string& word : words) {
    if (name.find(word) == std::string_view::npos) return 3;
  }
  return name.starts_with(words.front()) ? 1 : 2;
}

int64_t newest_modified(const IndexEntry& entry) {
  return entry.versions.empty() ? 0 : entry.versions.front().modified;
}

std::string_view first_component(std::string_view path) { return path.substr(0, path.find('/')); }

// The folder on the computer the file was copied from, or its folder inside the backup.
std::string origin_folder(const BackupIndex& index, std::string_view parent) {
  const std::string lower_parent = lower_text(parent);
  const BackupSource* taken = nullptr;
  for (const BackupSource& source : index.sources) {
    if (source_covers(lower_parent, source) && (!taken || source.name.size() >= taken->name.size())) taken = &source;
  }
  const bool phone_copy = taken && taken->name.empty() && ascii_iequals(first_component(parent), "Phones");
  if (!taken || phone_copy) return path_text(parent.empty() ? index.root : index.root / parent);
  std::string_view rest = parent.substr(std::min(taken->name.size(), parent.size()));
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return path_text(rest.empty() ? taken->path : taken->path / rest);
}

}  // namespace

bool source_covers(std::string_view lower_parent, const BackupSource& source) {
  if (source.name.empty()) return true;
  const std::string lower_name = lower_text(source.name);
  return lower_parent == lower_name ||
         (lower_parent.starts_with(lower_name) && lower_parent.size() > lower_name.size() &&
          lower_parent[lower_name.size()] == '/');
}

std::vector<FileHit> rank_files(const BackupIndex& index, std::string_view query) {
  const std::vector<std::string> words = search_words(query);
  std::vector<FileHit> hits;
  if (words.empty()) return hits;
  const std::string whole = lower_text(trim_unicode(query));
  for (const IndexEntry& entry : index.entries) {
    const std::string_view key = entry.key;
    const std::string_view name = key.substr(entry.name_at);
    bool in_key = true, one_in_name = false;
    for (const std::string& word : words) {
      if (key.find(word) == std::string_view::npos) {
        in_key = false;
        break;
      }
      one_in_name = one_in_name || name.find(word) != std::string_view::npos;
    }
    if (in_key && one_in_name) hits.push_back({&entry, rank_of(name, whole, words)});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const FileHit& a, const FileHit& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.entry->in_latest != b.entry->in_latest) return a.entry->in_latest;
    return newest_modified(*a.entry) > newest_modified(*b.entry);
  });
  return hits;
}

nlohmann::ordered_json file_record(const BackupIndex& index, const IndexEntry& entry) {
  const std::string_view rel = entry.rel;
  const size_t slash = rel.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  const std::string_view parent = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  nlohmann::ordered_json versions = nlohmann::ordered_json::array();
  for (const FileVersion& version : entry.versions) {
    versions.push_back({{"path", path_text(version.path)},
                        {"when", version.when},
                        {"size", version.size},
                        {"modified", version.modified},
                        {"current", version.when == 0}});
  }
  return {{"name", name},
          {"path", rel},
          {"folder", origin_folder(index, parent)},
          {"in_latest", entry.in_latest},
          {"versions", std::move(versions)}};
}

nlohmann::ordered_json find_in_index(const BackupIndex& index, std::string_view query) {
  const std::vector<FileHit> hits = rank_files(index, query);
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (size_t i = 0; i < hits.size() && i < kMaxFoundFiles; ++i) files.push_back(file_record(index, *hits[i].entry));
  return {{"files", std::move(files)}, {"total", hits.size()}};
}

std::variant<nlohmann::ordered_json, std::string> find_files(std::string_view query) {
  auto index = backup_index();
  if (auto* error = std::get_if<std::string>(&index)) return *error;
  return find_in_index(*std::get<IndexHandle>(index), query);
}

}  // namespace qv
