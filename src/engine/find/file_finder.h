#pragma once
// Finding backed-up files by part of their name, and the record the page gets for each.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/index/backup_index.h"

namespace qv {

// At most this many records in an answer of find_files.
inline constexpr size_t kMaxFoundFiles = 40;

struct FileHit {
  const IndexEntry* entry = nullptr;
  int rank = 0;  // 0 the name itself, 1 the name starts with the first word, 2 elsewhere in the name, 3 only in folders
};

struct FoundFiles {
  std::vector<FileHit> best;  // best first
  size_t total = 0;           // every match
};

// The best `limit` entries matching the query, and how many match in all.
FoundFiles find_best(const BackupIndex& index, std::string_view query, size_t limit);

// Every entry matching the query, best first.
std::vector<FileHit> rank_files(const BackupIndex& index, std::string_view query);

// Whether the source holds the files of this (lower-case) folder of the backup.
bool source_covers(std::string_view lower_parent, const BackupSource& source);

// {name, path, folder, in_latest, versions}: folder is where the file lives on the computer,
// or its folder inside the backup when no source holds it.
nlohmann::ordered_json file_record(const BackupIndex& index, const IndexEntry& entry);

// {files: the best 40 records, total: all matches}.
nlohmann::ordered_json find_in_index(const BackupIndex& index, std::string_view query);

// The command: the answer, or the sentence that says why the backup cannot be read.
std::variant<nlohmann::ordered_json, std::string> find_files(std::string_view query);

}  // namespace qv
