#pragma once
// The names of one folder that the scan left unmatched on both sides, looked up on the backup
// drive: a name the drive lands on an entry of another spelling is that entry there. Where two
// source names land on one entry, the drive keeps only one of them; where a name lands alone on a
// copy of another spelling, that copy takes the name's spelling.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scan/scan.h"
#include "engine/scan/scan_unit.h"

namespace qv {

// A name in a source folder of a unit: a file that counts, or an entry that could not be read.
struct SourceName {
  static constexpr uint32_t kBackedUp = UINT32_MAX;

  std::string name;
  uint32_t side = 0;      // in Unit::sources
  bool on_drive = false;  // looking it up in the backup found something
  bool unread = false;    // the entry could not be examined
  bool listed = false;    // a backup folder of the unit lists exactly this name
  // What comparing the file with the copy the drive finds for its name gave.
  bool unchanged = false;    // that copy is the same
  bool to_copy = false;      // new or changed, and copied
  bool changed = false;      // a regular file sits where its copy goes
  bool online_only = false;
  bool by_bytes = false;     // only its bytes tell its copy current
  bool ask_first = false;    // another new file here has a name some drive takes for this one
  bool too_large = false;    // larger than the drive holds: left out
  bool was_twin = false;     // the last backup left it out for a twin: the copy under its name is not its own
  uint64_t size = 0;
  // Where the drive keeps only one of this name and another: that other, in the unit's names.
  uint32_t left_out_for = kBackedUp;

  bool left_out() const { return left_out_for != kBackedUp; }
};

// Sorted by name, and by source folder within one name.
bool by_name(const SourceName& a, const SourceName& b);

// A backup file that no source file names exactly.
struct UnmatchedCopy {
  std::string name;
  uint32_t side = 0;      // in Unit::backups
  bool landed = false;    // the drive lands a source name of another spelling on it
};

// Where the unit's source folders are several (folders the drive takes for one), one name in
// more than one of them is one file there: the one in the folder of the backup's spelling is
// kept, else the one in the first folder by name. `names` are sorted (by_name).
void keep_one_of_each_name(const Unit& unit, std::vector<SourceName>& names);

// Names left unmatched on both sides of the unit meet only where the drive lands one on the
// other: a source file on a backup file, a source folder on a backup folder, an entry that could
// not be read on either. A first backup and an unchanged folder ask nothing. Each name is looked
// up once, so a folder costs as many lookups as it has such names. Copies that take a new
// spelling are added to `respell`, in the order the walk finds them: a folder before what it holds.
// `root` is the backup folder.
void ask_the_drive(const std::filesystem::path& root, const Unit& unit, std::vector<SourceName>& names,
                   std::vector<UnmatchedCopy>& unmatched, ChildUnits& below, std::vector<SpellingChange>& respell);

// New files that some drive could take for one name (the drive has neither yet, so it cannot be
// asked before one of them is there): their copies ask it first.
void mark_names_to_ask_first(std::vector<SourceName>& names);

}  // namespace qv
