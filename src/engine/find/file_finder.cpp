#include "engine/find/file_finder.h"

#include <algorithm>
#include <cstdint>

#include "common/ascii_case.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "engine/find/search_words.h"
#include "engine/find/text_occurrences.h"

namespace qv {
namespace {

std::string_view stem_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Rank 0 the name itself, 3 a word only in the folders, 1 the name starts with the first word, else 2.
int rank_of(std::string_view name, std::string_view whole, bool every_word_in_name, std::string_view first_word) {
  if (whole == name || whole == stem_of(name)) return 0;
  if (!every_word_in_name) return 3;
  return name.starts_with(first_word) ? 1 : 2;
}

// A match, with what orders it: rank, current before gone, newer first, then the index's order.
struct Match {
  int64_t modified;
  uint32_t at;
  int8_t rank;
  bool in_latest;
};

bool better(const Match& a, const Match& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.in_latest != b.in_latest) return a.in_latest;
  if (a.modified != b.modified) return a.modified > b.modified;
  return a.at < b.at;
}

// Counts every match and keeps the best `limit` of them: a heap whose top is the worst kept, so a
// search that matches a million files holds only what it shows.
class BestMatches {
 public:
  explicit BestMatches(size_t limit) : limit_(limit) {}
  void add(const Match& match) {
    ++total_;
    if (kept_.size() < limit_) {
      kept_.push_back(match);
      std::push_heap(kept_.begin(), kept_.end(), better);
    } else if (limit_ > 0 && better(match, kept_.front())) {
      std::pop_heap(kept_.begin(), kept_.end(), better);
      kept_.back() = match;
      std::push_heap(kept_.begin(), kept_.end(), better);
    }
  }
  size_t total() const { return total_; }
  // Best first.
  std::vector<Match> best() {
    std::sort_heap(kept_.begin(), kept_.end(), better);
    return std::move(kept_);
  }

 private:
  size_t limit_;
  size_t total_ = 0;
  std::vector<Match> kept_;
};

// Sets `bit` in the mask of every name that holds `word`: one pass over all names' text, which
// holds each distinct name once, instead of one search per file.
void mark_names_holding(const NameTable& names, std::string_view word, uint32_t bit, std::vector<uint32_t>& masks) {
  const uint32_t count = names.size();
  uint32_t id = 0;
  for_each_occurrence(names.text(), word, [&](size_t at) -> size_t {
    while (id + 1 < count && names.start(id + 1) <= at) ++id;
    const size_t name_end = names.start(id + 1) - 1;
    if (at + word.size() > name_end) return at + 1;  // runs on into the next name
    masks[id] |= bit;
    return names.start(id + 1);
  });
}

// Words that hold no "/" are in a path when they are in its folder or in its name; those are
// looked up by name and by folder, once each. Other queries test every path.
bool searchable_by_parts(const std::vector<std::string_view>& distinct) {
  if (distinct.size() > 32) return false;
  for (std::string_view word : distinct)
    if (word.find('/') != std::string_view::npos) return false;
  return true;
}

// A query whose words hold no "/": a word is in a path when it is in the path's folder or in its
// name, so names and folders are each tested once, and only the entries they lead to are visited.
class SearchByParts {
 public:
  SearchByParts(const BackupIndex& index, const std::vector<std::string_view>& words, std::string_view whole,
                std::string_view first_word)
      : index_(index), words_(words), every_(words.size() == 32 ? UINT32_MAX : (1u << words.size()) - 1) {
    const NameTable& names = index.lower_names();
    name_masks_.assign(names.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) mark_names_holding(names, words[i], 1u << i, name_masks_);
    // An entry whose name holds every word is a match wherever it is, and its rank depends on
    // the name alone.
    name_ranks_.assign(names.size(), -1);
    for (uint32_t name = 0; name < names.size(); ++name) {
      if (name_masks_[name] != every_) continue;
      const int rank = rank_of(names[name], whole, true, first_word);
      name_ranks_[name] = static_cast<int8_t>(rank);
      by_name_[rank] += index.entries_named(name).size();
    }
    if (words.size() > 1) find_matches_with_words_in_folders();
  }

  size_t total() const { return by_name_[0] + by_name_[1] + by_name_[2] + in_folders_.size(); }

  // The best `limit` matches, best first.
  std::vector<Match> best(size_t limit) const {
    std::vector<Match> out;
    for (int rank = 0; rank < 3 && out.size() < limit; ++rank) {
      const size_t need = limit - out.size(), count = by_name_[rank];
      if (count == 0) continue;
      // Many matches of this rank: the first of them in the order of recency are soon met.
      // Few: gather them all and sort them.
      if (static_cast<double>(count) * static_cast<double>(count) >
          static_cast<double>(need) * static_cast<double>(index_.entries.size())) {
        take_in_recency_order(rank, need, out);
        continue;
      }
      std::vector<Match> found;
      found.reserve(count);
      for (uint32_t name = 0; name < name_ranks_.size(); ++name)
        if (name_ranks_[name] == rank)
          for (uint32_t at : index_.entries_named(name)) found.push_back(match_at(at, rank));
      append_best(found, need, out);
    }
    if (out.size() < limit) {
      std::vector<Match> found;
      found.reserve(in_folders_.size());
      for (uint32_t at : in_folders_) found.push_back(match_at(at, 3));
      append_best(found, limit - out.size(), out);
    }
    return out;
  }

 private:
  // Matches whose name holds some words and whose folder the rest (rank 3). Each must hold the
  // word met least often in names and folders, so only the entries that hold it are visited.
  void find_matches_with_words_in_folders() {
    std::vector<uint32_t> folder_masks(index_.folder_count(), 0);
    for (uint32_t folder = 0; folder < folder_masks.size(); ++folder) {
      const std::string_view key = index_.folder_key(folder);
      for (size_t i = 0; i < words_.size(); ++i)
        if (key.find(words_[i]) != std::string_view::npos) folder_masks[folder] |= 1u << i;
    }
    std::vector<size_t> cost(words_.size(), 0);
    for (uint32_t name = 0; name < name_masks_.size(); ++name) {
      const uint32_t mask = name_masks_[name];
      if (mask == 0 || mask == every_) continue;
      for (size_t i = 0; i < words_.size(); ++i)
        if (mask & (1u << i)) cost[i] += index_.entries_named(name).size();
    }
    for (uint32_t folder = 0; folder < folder_masks.size(); ++folder)
      for (size_t i = 0; i < words_.size(); ++i)
        if (folder_masks[folder] & (1u << i)) cost[i] += index_.entries_in_folder(folder).size();
    const uint32_t rare = 1u << (std::min_element(cost.begin(), cost.end()) - cost.begin());

    const auto partly_named = [&](uint32_t mask) { return mask != 0 && mask != every_; };
    for (uint32_t name = 0; name < name_masks_.size(); ++name) {
      const uint32_t mask = name_masks_[name];
      if (!partly_named(mask) || !(mask & rare)) continue;
      const std::span<const uint32_t> named = index_.entries_named(name), folders = index_.folders_of_named(name);
      for (size_t i = 0; i < named.size(); ++i)
        if ((mask | folder_masks[folders[i]]) == every_) in_folders_.push_back(named[i]);
    }
    for (uint32_t folder = 0; folder < folder_masks.size(); ++folder) {
      const uint32_t in_folder = folder_masks[folder];
      if (!(in_folder & rare)) continue;
      for (uint32_t at : index_.entries_in_folder(folder)) {
        const uint32_t mask = name_masks_[index_.entries[at].name];
        if (partly_named(mask) && !(mask & rare) && (mask | in_folder) == every_) in_folders_.push_back(at);
      }
    }
  }

  Match match_at(uint32_t at, int rank) const {
    const IndexEntry& entry = index_.entries[at];
    return {index_.newest_modified(entry), at, static_cast<int8_t>(rank), entry.in_latest};
  }

  void take_in_recency_order(int rank, size_t need, std::vector<Match>& out) const {
    for (uint32_t at : index_.by_recency()) {
      if (name_ranks_[index_.entries[at].name] != rank) continue;
      out.push_back(match_at(at, rank));
      if (--need == 0) return;
    }
  }

  static void append_best(std::vector<Match>& found, size_t need, std::vector<Match>& out) {
    const size_t take = std::min(need, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(take), found.end(), better);
    out.insert(out.end(), found.begin(), found.begin() + static_cast<std::ptrdiff_t>(take));
  }

  const BackupIndex& index_;
  const std::vector<std::string_view>& words_;
  const uint32_t every_;
  std::vector<uint32_t> name_masks_;
  std::vector<int8_t> name_ranks_;
  size_t by_name_[3] = {0, 0, 0};
  std::vector<uint32_t> in_folders_;
};

void match_by_paths(const BackupIndex& index, const std::vector<std::string>& words, std::string_view whole,
                    BestMatches& matches) {
  uint32_t at = 0;
  for (auto entry = index.entries.begin(); entry != index.entries.end(); ++entry, ++at) {
    const std::string key = index.key(*entry);
    const std::string_view name = std::string_view(key).substr(index.name_at(*entry));
    bool in_key = true, one_in_name = false, all_in_name = true;
    for (const std::string& word : words) {
      if (key.find(word) == std::string::npos) {
        in_key = false;
        break;
      }
      const bool in_name = name.find(word) != std::string_view::npos;
      one_in_name = one_in_name || in_name;
      all_in_name = all_in_name && in_name;
    }
    if (!in_key || !one_in_name) continue;
    const int rank = rank_of(name, whole, all_in_name, words.front());
    matches.add({index.newest_modified(*entry), at, static_cast<int8_t>(rank), entry->in_latest});
  }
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

FoundFiles find_best(const BackupIndex& index, std::string_view query, size_t limit) {
  FoundFiles found;
  const std::vector<std::string> words = search_words(query);
  if (words.empty()) return found;
  const std::string whole = lower_text(trim_unicode(query));
  std::vector<std::string_view> distinct;
  for (const std::string& word : words)
    if (std::find(distinct.begin(), distinct.end(), word) == distinct.end()) distinct.push_back(word);
  std::vector<Match> best;
  if (searchable_by_parts(distinct)) {
    const SearchByParts search(index, distinct, whole, words.front());
    found.total = search.total();
    best = search.best(limit);
  } else {
    BestMatches matches(limit);
    match_by_paths(index, words, whole, matches);
    found.total = matches.total();
    best = matches.best();
  }
  for (const Match& match : best) found.best.push_back({&index.entries[match.at], match.rank});
  return found;
}

std::vector<FileHit> rank_files(const BackupIndex& index, std::string_view query) {
  return find_best(index, query, SIZE_MAX).best;
}

nlohmann::ordered_json file_record(const BackupIndex& index, const IndexEntry& entry) {
  const std::string rel_text = index.rel(entry);
  const std::string_view rel = rel_text;
  const size_t slash = rel.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  const std::string_view parent = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  nlohmann::ordered_json versions = nlohmann::ordered_json::array();
  for (const FileVersion& version : index.versions(entry)) {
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
  const FoundFiles found = find_best(index, query, kMaxFoundFiles);
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const FileHit& hit : found.best) files.push_back(file_record(index, *hit.entry));
  return {{"files", std::move(files)}, {"total", found.total}};
}

std::variant<nlohmann::ordered_json, std::string> find_files(std::string_view query) {
  auto index = backup_index();
  if (auto* error = std::get_if<std::string>(&index)) return *error;
  return find_in_index(*std::get<IndexHandle>(index), query);
}

}  // namespace qv
