#pragma once
// The names the last backup left out, kept beside the backup's other records: a twin the drive
// keeps only one of, a file too large for it, a name it refuses. The next backup reads it so a
// twin is never taken for its twin's copy and a file the drive itself refused is not read again
// while its size is the same; Home and the report read it so that no left-out file is called backed
// up. The record is tied to the backup folder and drive it was learned on: what one drive refused
// is never held against another, even one of the same name at the same path.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/copy/drive_limits.h"

namespace qv {

enum class LeftOutWhy { twin, too_large, name };

struct LeftOutName {
  LeftOutWhy why = LeftOutWhy::twin;
  std::string rel;     // where its copy would go, below the backup folder
  std::string source;  // the file (or folder) on the computer, as text
  uint64_t size = 0;   // too_large: the size the drive refused
  uint64_t files = 1;  // a folder refused by its name: the files in it
  std::string note;    // the run's sentence for it
  // too_large: the drive itself answered that it holds no file this large (a write or a probe), as
  // against the limit its format is known by, which every backup asks of the drive it has.
  bool drive_said = false;
};

// The backup folder and the drive a record was learned on.
struct LeftOutTie {
  std::string mark;     // the id of the folder's mark; empty when not known (a record of an older release)
  std::string format;   // the drive's format as volume_format_name gives it
  uint64_t largest_file = 0;  // the largest file its format holds; 0 when none is known
  bool operator==(const LeftOutTie&) const = default;
};

struct LeftOutNames {
  std::string dir;  // the backup folder they were left out of
  int64_t when = 0;
  LeftOutTie drive;
  std::vector<LeftOutName> names;
};

std::filesystem::path left_out_json_path();

// The tie of the backup folder `dir` on the drive it is on now: its mark and its drive's limits.
LeftOutTie left_out_tie(const std::filesystem::path& dir, const DriveLimits& limits);

// Replaces the record with the names one backup into `dir` left out. A failed write is ignored.
void write_left_out_names(const std::string& dir, const LeftOutTie& drive, const std::vector<LeftOutName>& names);

// The backup folder was renamed: the record of its last backup names it by its new path. A record
// of another folder is left alone.
void move_left_out_names(const std::filesystem::path& from, const std::filesystem::path& to);

// The stored record; a missing, unreadable, invalid or oversized file reads as no names. The file
// is read once and kept until it changes (its device, inode, size and times), so Home and the
// backup may ask it as often as they like.
std::shared_ptr<const LeftOutNames> load_left_out_names();

// For a writer from outside the program (tests, fuzzing) that may rewrite the file within one tick
// of the file system's clock: the next load reads it again.
void forget_left_out_names();

// The names left out of the backup folder `dir` by its last backup, as Home tells them: those of a
// record tied to the folder's mark, or of a record of an older release that names no mark.
std::vector<LeftOutName> left_out_of(const std::filesystem::path& dir);

// The record's names by rel, as the scan asks them.
class LeftOutLookup {
 public:
  LeftOutLookup() = default;
  // `here`: the backup folder and drive the scan is for. Twins are taken from any record of the
  // folder's path (a twin only makes the scan trust less); a size the drive refused only from a
  // record tied to this very folder and drive.
  LeftOutLookup(const LeftOutNames& record, const LeftOutTie& here);
  bool empty() const { return by_rel_.empty(); }
  // The rel was a twin the drive kept only one of: the copy under its name is its twin's.
  bool was_twin(const std::string& rel) const;
  // This drive itself refused the file at this size.
  bool refused_at(const std::string& rel, uint64_t size) const;
 private:
  std::unordered_map<std::string, LeftOutName> by_rel_;
};

// The lookup for a scan into the backup folder `dir` on its drive as it is now.
LeftOutLookup left_out_lookup(const std::filesystem::path& dir, const DriveLimits& limits);

}  // namespace qv
