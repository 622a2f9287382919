#pragma once
// The names the last backup left out, kept beside the backup's other records: a twin the drive
// keeps only one of, a file too large for it, a name it refuses. The next backup reads it so a
// twin is never taken for its twin's copy and a file the drive refused is not read again while its
// size is the same; Home and the report read it so that no left-out file is called backed up.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

enum class LeftOutWhy { twin, too_large, name };

struct LeftOutName {
  LeftOutWhy why = LeftOutWhy::twin;
  std::string rel;     // where its copy would go, below the backup folder
  std::string source;  // the file (or folder) on the computer, as text
  uint64_t size = 0;   // too_large: the size the drive refused
  uint64_t files = 1;  // a folder refused by its name: the files in it
  std::string note;    // the run's sentence for it
};

struct LeftOutNames {
  std::string dir;  // the backup folder they were left out of
  int64_t when = 0;
  std::vector<LeftOutName> names;
};

std::filesystem::path left_out_json_path();

// Replaces the record with the names one backup into `dir` left out. A failed write is ignored.
void write_left_out_names(const std::string& dir, const std::vector<LeftOutName>& names);

// The backup folder was renamed: the record of its last backup names it by its new path. A record
// of another folder is left alone.
void move_left_out_names(const std::filesystem::path& from, const std::filesystem::path& to);

// The stored record; a missing, unreadable or invalid file reads as no names.
LeftOutNames load_left_out_names();

// The names left out of the backup folder `dir` by its last backup.
std::vector<LeftOutName> left_out_of(const std::filesystem::path& dir);

// The record's names by rel, as the scan asks them.
class LeftOutLookup {
 public:
  LeftOutLookup() = default;
  explicit LeftOutLookup(const std::vector<LeftOutName>& names);
  bool empty() const { return by_rel_.empty(); }
  // The rel was a twin the drive kept only one of: the copy under its name is its twin's.
  bool was_twin(const std::string& rel) const;
  // The drive refused the file at this size.
  bool refused_at(const std::string& rel, uint64_t size) const;
 private:
  std::unordered_map<std::string, LeftOutName> by_rel_;
};

}  // namespace qv
