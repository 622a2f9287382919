#pragma once
// The run history (history.json, newest first, at most 500) and the list of what the last
// successful backup copied (recent.json). Neither is cached: every reader reads the file again.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings.h"

namespace qv {

// One finished backup or phone backup.
struct Run {
  int64_t when = 0;     // Unix seconds at which the job ended
  bool ok = false;
  std::string kind;     // empty for a backup, "phone" for a phone backup
  std::string message;
  std::string dest;
  std::string snapshot; // always empty; kept for the file format
  uint64_t files_new = 0;
  uint64_t files_changed = 0;
  uint64_t total_files = 0;
  uint64_t total_bytes = 0;
  uint64_t bytes_added = 0;
  double seconds = 0;
  std::vector<std::string> problems;
  bool ejected = false;
  std::vector<PhoneRun> phones;
  // Files the run meant to copy and could not save (each has its note); unknown in the records of
  // releases that did not count them.
  std::optional<uint64_t> files_not_saved;
  bool operator==(const Run&) const = default;
};

inline constexpr size_t max_history_runs = 500;

// A run of the file backup, not a phone copy: phone copies do not tell how the files are backed up.
bool is_file_backup(const Run& run);

std::filesystem::path history_json_path();

// Newest first as stored; empty when the file is missing or anything in it is not a valid history.
std::vector<Run> load_history();

// Drops the cached backup index, puts the run first, keeps the newest 500 and replaces the file.
// A history file that cannot be read is kept aside first. A failed write is ignored.
void append_history(const Run& run);

// Compact JSON texts of the file form; a `seconds` that is not finite is written as 0.
std::string history_json(const std::vector<Run>& runs);
std::string write_run_json(const Run& run);
// The same form as a JSON value (a finished backup job's result).
nlohmann::ordered_json run_json(const Run& run);

// What the last successful backup copied.
struct Recent {
  std::string dir;                  // the backup folder of that backup
  int64_t when = 0;                 // Unix seconds at which it was written
  std::vector<std::string> copied;  // rels of the 500 newest files copied (by modification time), newest first
};

inline constexpr size_t max_recent_copied = 500;

std::filesystem::path recent_json_path();

// Replaces recent.json (only the first 500 rels given are kept); `when` is now. A failed write is ignored.
void write_recent(const std::string& dir, const std::vector<std::string>& copied);

// The backup folder was renamed: a record of the folder's last backup names it by its new path,
// keeping its time and its rels. A record of another folder is left alone.
void move_recent(const std::filesystem::path& from, const std::filesystem::path& to);

// The stored record; a missing, unreadable or invalid file reads as an empty `dir` and no rels.
Recent load_recent();

}  // namespace qv
