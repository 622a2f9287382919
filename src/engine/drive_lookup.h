#pragma once
// The names of one folder that the scan left unmatched on both sides, looked up on the backup
// drive: a name the drive lands on an entry of another spelling is that entry there.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scan_unit.h"

namespace qv {

// A name in a source folder of a unit: a file that counts, or an entry that could not be read.
struct SourceName {
  std::string name;
  uint32_t side = 0;      // in Unit::sources
  bool on_drive = false;  // looking it up in the backup found something
  bool unread = false;    // the entry could not be examined
  bool listed = false;    // a backup folder of the unit lists exactly this name
};

// A backup file that no source file names exactly.
struct UnmatchedCopy {
  std::string name;
  uint32_t side = 0;      // in Unit::backups
  bool landed = false;    // the drive lands a source name of another spelling on it
};

// Names left unmatched on both sides of the unit meet only where the drive lands one on the
// other: a source file on a backup file, a source folder on a backup folder, an entry that could
// not be read on either. A first backup and an unchanged folder ask nothing. `names` are sorted by
// name; `root` is the backup folder.
void ask_the_drive(const std::filesystem::path& root, const Unit& unit, const std::vector<SourceName>& names,
                   std::vector<UnmatchedCopy>& unmatched, ChildUnits& below);

}  // namespace qv
