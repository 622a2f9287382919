#include "engine/drive_lookup.h"

#include <cstdint>
#include <optional>

#include "engine/drive_landing.h"
#include "engine/scan.h"

namespace qv {
namespace fs = std::filesystem;

void ask_the_drive(const fs::path& root, const Unit& unit, const std::vector<SourceName>& names,
                   std::vector<UnmatchedCopy>& unmatched, ChildUnits& below) {
  std::vector<Unit>& units = below.units();
  std::vector<size_t> lone_folders;  // source folders that no backup folder names exactly
  bool backup_folders = false;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!units[i].backups.empty()) backup_folders = true;
    else lone_folders.push_back(i);
  }
  if (!backup_folders && unmatched.empty()) return;

  // What the backup holds here, gathered once the drive lands a name somewhere.
  struct Entry {
    bool folder;   // a folder unit in `units`, else a copy
    size_t at;     // the unit, or the copy in `unmatched` (kMatched: a copy matched exactly)
  };
  constexpr size_t kMatched = SIZE_MAX;
  std::optional<DriveLanding> drive;
  std::vector<Entry> entries;
  const auto landing = [&](const fs::path& looked_up) {
    if (!drive) {
      drive.emplace();
      for (size_t i = 0; i < unmatched.size(); ++i) {
        drive->add(unit.backups[unmatched[i].side].path / unmatched[i].name);
        entries.push_back({false, i});
      }
      // A name may land on a copy that another name matched exactly: those copies count too.
      for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].listed || (i > 0 && names[i - 1].name == names[i].name)) continue;
        for (const Side& side : unit.backups) {
          drive->add(side.path / names[i].name);
          entries.push_back({false, kMatched});
        }
      }
      for (size_t i = 0; i < units.size(); ++i) {
        for (const Side& side : units[i].backups) {
          drive->add(side.path);
          entries.push_back({true, i});
        }
      }
    }
    return drive->landing(looked_up);
  };

  for (const SourceName& name : names) {
    if (name.listed || !name.on_drive || (unmatched.empty() && !name.unread)) continue;
    for (size_t landed : landing(root / rel_join(unit.sources[name.side].rel, name.name))) {
      const Entry& entry = entries[landed];
      if (entry.folder) units[entry.at].unread = units[entry.at].unread || name.unread;
      else if (entry.at != kMatched) unmatched[entry.at].landed = true;
    }
  }
  if (!backup_folders) return;
  for (size_t lone : lone_folders) {
    std::vector<size_t> into;
    for (const Side& side : units[lone].sources)
      for (size_t landed : landing(root / side.rel))
        if (entries[landed].folder) into.push_back(entries[landed].at);
    for (size_t other : into) below.join(lone, other);
  }
}

}  // namespace qv
