#include "engine/scan/drive_lookup.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "common/fold_case.h"
#include "engine/scan/drive_landing.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

std::string_view last_name(std::string_view rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

std::string rel_of(const Unit& unit, const SourceName& name) { return rel_join(unit.sources[name.side].rel, name.name); }

// Of names the drive takes for one, the one backed up on a first backup: the first by its path.
uint32_t first_by_path(const Unit& unit, const std::vector<SourceName>& names, const std::vector<uint32_t>& alike) {
  uint32_t first = alike.front();
  for (uint32_t at : alike)
    if (rel_of(unit, names[at]) < rel_of(unit, names[first])) first = at;
  return first;
}

// The file backed up under the name of `at`, the first of its equals (names of more than one
// folder the drive takes for one); none when none of them could be read.
uint32_t backed_up_under(const std::vector<SourceName>& names, size_t at) {
  for (size_t equal = at; equal < names.size() && names[equal].name == names[at].name; ++equal)
    if (!names[equal].unread && !names[equal].left_out()) return static_cast<uint32_t>(equal);
  return SourceName::kBackedUp;
}

}  // namespace

bool by_name(const SourceName& a, const SourceName& b) {
  return a.name != b.name ? a.name < b.name : a.side < b.side;
}

void keep_one_of_each_name(const Unit& unit, std::vector<SourceName>& names) {
  if (unit.sources.size() < 2) return;
  const auto in_backup_spelling = [&](const SourceName& name) {
    if (!name.listed) return false;
    for (const Side& backup : unit.backups)
      if (backup.rel == unit.sources[name.side].rel) return true;
    return false;
  };
  for (size_t first = 0; first < names.size();) {
    size_t end = first + 1;
    while (end < names.size() && names[end].name == names[first].name) ++end;
    std::vector<uint32_t> files;
    for (size_t at = first; at < end; ++at)
      if (!names[at].unread) files.push_back(static_cast<uint32_t>(at));
    if (files.size() > 1) {
      uint32_t kept = files.front();  // the first folder by name: the sides are in that order
      for (uint32_t at : files)
        if (in_backup_spelling(names[at])) kept = at;
      for (uint32_t at : files)
        if (at != kept) names[at].left_out_for = kept;
    }
    first = end;
  }
}

void ask_the_drive(const fs::path& root, const Unit& unit, std::vector<SourceName>& names,
                   std::vector<UnmatchedCopy>& unmatched, ChildUnits& below, std::vector<SpellingChange>& respell) {
  std::vector<Unit>& units = below.units();
  std::vector<size_t> lone_folders;  // source folders that no backup folder names exactly
  bool backup_folders = false;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!units[i].backups.empty()) backup_folders = true;
    else lone_folders.push_back(i);
  }
  bool files_found_otherwise = false;  // the drive found a file under a name the backup does not list
  for (const SourceName& name : names) files_found_otherwise = files_found_otherwise || (!name.listed && name.on_drive);
  if (!backup_folders && unmatched.empty() && !files_found_otherwise) return;

  // What the backup holds here, gathered once the drive lands a name somewhere.
  struct Entry {
    enum Kind { copy, matched, folder } kind;
    size_t at;  // the copy in `unmatched`, the first name that matches the copy exactly, or the unit
  };
  std::optional<DriveLanding> drive;
  std::vector<Entry> entries;
  const auto landing = [&](const fs::path& looked_up) {
    if (!drive) {
      drive.emplace();
      for (size_t i = 0; i < unmatched.size(); ++i) {
        drive->add(unit.backups[unmatched[i].side].path / unmatched[i].name);
        entries.push_back({Entry::copy, i});
      }
      // A name may land on a copy that another name matched exactly: those copies count too.
      for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].listed || (i > 0 && names[i - 1].name == names[i].name)) continue;
        for (const Side& side : unit.backups) {
          drive->add(side.path / names[i].name);
          entries.push_back({Entry::matched, i});
        }
      }
      for (size_t i = 0; i < units.size(); ++i) {
        for (const Side& side : units[i].backups) {
          drive->add(side.path);
          entries.push_back({Entry::folder, i});
        }
      }
    }
    return drive->landing(looked_up);
  };

  std::vector<std::vector<uint32_t>> alone_on(unmatched.size());  // the files the drive lands on each copy alone
  for (uint32_t i = 0; i < names.size(); ++i) {
    SourceName& name = names[i];
    if (name.listed || !name.on_drive) continue;
    const std::vector<size_t> landed = landing(root / rel_join(unit.sources[name.side].rel, name.name));
    for (size_t at : landed) {
      const Entry& entry = entries[at];
      if (entry.kind == Entry::folder) units[entry.at].unread = units[entry.at].unread || name.unread;
      else if (entry.kind == Entry::copy) unmatched[entry.at].landed = true;
    }
    if (name.unread || landed.size() != 1) continue;
    const Entry& entry = entries[landed.front()];
    if (entry.kind == Entry::copy) alone_on[entry.at].push_back(i);
    // The drive keeps the file of the name it lists: this one is one with it there.
    else if (entry.kind == Entry::matched) name.left_out_for = backed_up_under(names, entry.at);
  }
  for (size_t copy = 0; copy < unmatched.size(); ++copy) {
    std::vector<uint32_t> alike, own;  // own: not left out for a twin by the last backup
    for (uint32_t at : alone_on[copy])
      if (!names[at].left_out()) {
        alike.push_back(at);
        if (!names[at].was_twin) own.push_back(at);
      }
    if (alike.empty()) continue;
    const uint32_t kept = first_by_path(unit, names, own.empty() ? alike : own);
    for (uint32_t at : alike)
      if (at != kept) names[at].left_out_for = kept;
    if (names[kept].was_twin) {
      // The copy holds its twin's bytes, gone or renamed since: it goes to the older copies under
      // its own name, and this file is copied as itself (a copy still there by then is moved first).
      if (names[kept].to_copy) {
        unmatched[copy].landed = false;
        names[kept].changed = true;
      }
      continue;
    }
    if (names[kept].unchanged)
      respell.push_back({rel_join(unit.backups[unmatched[copy].side].rel, unmatched[copy].name), names[kept].name});
  }

  if (!backup_folders) return;
  for (size_t lone : lone_folders) {
    std::vector<size_t> into;
    for (const Side& side : units[lone].sources)
      for (size_t landed : landing(root / side.rel))
        if (entries[landed].kind == Entry::folder) into.push_back(entries[landed].at);
    for (size_t other : into) below.join(lone, other);
  }
  // A folder the drive found alone under another spelling takes the source's.
  for (const Unit& folder : units) {
    if (folder.sources.size() != 1 || folder.backups.size() != 1) continue;
    const std::string_view name = last_name(folder.sources.front().rel);
    if (name != last_name(folder.backups.front().rel))
      respell.push_back({folder.backups.front().rel, std::string(name), true});
  }
}

void mark_names_to_ask_first(std::vector<SourceName>& names) {
  std::unordered_map<std::string, uint32_t> count;
  std::vector<std::pair<uint32_t, std::string>> fresh;  // new files: the drive has nothing under their names
  for (uint32_t at = 0; at < names.size(); ++at) {
    if (!names[at].to_copy || names[at].on_drive || names[at].left_out()) continue;
    fresh.emplace_back(at, same_name_key(names[at].name));
    count[fresh.back().second] += 1;
  }
  if (fresh.size() < 2) return;
  for (const auto& [at, key] : fresh)
    if (count[key] > 1) names[at].ask_first = true;
}

}  // namespace qv
