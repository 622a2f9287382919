#pragma once
// Compares the sources with the copies in the backup folder: what to copy, which copies lost
// their file, the totals, and a note for each source that could not be read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "engine/place/backup_sources.h"
#include "engine/scan/folder_stamps.h"
#include "engine/copy/drive_limits.h"
#include "engine/scan/left_out_names.h"
#include "engine/copy/equal_copies.h"
#include "engine/copy/unchanged_copy.h"

namespace qv {

// A file to copy. Its source is named by its folder and its name, so a million of them cost no
// path each.
struct CopyItem {
  std::string rel;            // inside the backup folder, "/"-joined; the names' own bytes
  uint64_t size = 0;
  uint32_t folder = 0;        // the source folder holding the file, in ScanResult::source_folders
  bool changed = false;       // a regular file already sits at rel in the backup
  bool online_only = false;   // the source is kept only online by a cloud-storage app
  bool ask_first = false;     // another new file here has a name some drive takes for this one
  // Its drive keeps no change time of its own: where the backup's drive keeps no times either, only
  // its bytes tell its copy current, so the copy is remembered once made (equal_copies.h).
  bool by_bytes = false;

  // The file's own name: the last part of rel.
  std::string_view name() const;
};

// A copy in the backup that takes the spelling its source has now: the drive took the new name
// for the old one (a rename that changed only the case of a name).
struct SpellingChange {
  std::string rel;   // the copy as the backup spells it
  std::string name;  // its new last name
  bool folder = false;
};

// A source file left out because the drive keeps only one of its name and another's: the one the
// backup holds, or on a first backup the first by name.
struct NameTwin {
  std::filesystem::path source;  // the file left out
  std::string rel;               // where its copy would go
  std::string kept_rel;          // the file backed up in its place
};

// A source file, or a folder and what it holds, left out because the drive cannot hold it: too
// large, or a character its names refuse. Nothing is read or copied for it.
struct LeftOutFile {
  std::filesystem::path source;
  std::string rel;
  uint64_t size = 0;
  char refused = 0;      // the character the drive refuses in its name; 0: the file is too large
  bool folder = false;
  uint64_t files = 1;    // a folder: the files in it
};

struct ScanResult {
  std::vector<CopyItem> copy;            // the items of one source folder follow each other
  std::vector<std::filesystem::path> source_folders;
  std::vector<std::string> missing;  // rels of copies whose source file is gone
  std::vector<std::string> notes;
  std::vector<SpellingChange> respell;  // found folder by folder, each folder before what it holds
  std::vector<NameTwin> twins;
  std::vector<LeftOutFile> left_out;
  uint64_t copy_bytes = 0;
  uint64_t new_files = 0;
  uint64_t changed_files = 0;
  uint64_t total_files = 0;
  uint64_t total_bytes = 0;
  uint64_t fetch_files = 0;
  uint64_t fetch_bytes = 0;
  FolderStamps stamps;  // of the source folders listed, when ScanOptions::stamp_folders asked

  // The path of the item's source file.
  std::filesystem::path source(const CopyItem& item) const;
};

struct ScanOptions {
  bool cloud_fetch = true;              // also copy files kept only online
  bool remove_leftover_copies = true;   // delete temporary copies of an interrupted backup
  // False: the backup folder is only kept out of the walk, never looked into, so every file counts
  // as new, as for a first backup (an estimate of the whole plan).
  bool compare = true;
  DriveClock drive_times{};     // what the backup's drive does with copy times
  bool stamp_folders = false;   // keep the times of the source folders listed (ScanResult::stamps)
  DriveLimits limits{};         // what the backup's drive cannot hold
  LeftOutLookup left_out{};     // what the last backup into the folder left out
  // Copies an earlier run found equal to their sources; this run's findings are added. Without it
  // every copy whose times cannot tell is compared by its bytes.
  EqualCopies* equal_copies = nullptr;
};

// Never fails: what cannot be read becomes a note or is skipped.
ScanResult scan_sources(const std::filesystem::path& root, const std::vector<BackupSource>& sources,
                        const ScanOptions& options, const SharedProgress& progress);

// The name alone when the prefix is empty, else prefix + "/" + name.
std::string rel_join(std::string_view prefix, std::string_view name);

}  // namespace qv
