#pragma once
// Gives copies in the backup the spelling their source files and folders have now, where the drive
// took the new name for the old one (IMG_0001.JPG renamed img_0001.jpg on a drive that ignores
// case): one rename each, with no copy. A rename to another name of the same entry changes only its
// spelling, or nothing; it never removes the entry, so a backup stopped halfway loses nothing.
#include <cstddef>
#include <vector>

#include "engine/backup_folder/anchor.h"
#include "engine/scan/scan.h"

namespace qv {

struct SpellingFailure {
  size_t change;  // in the list given
  int error;      // ENOENT: the copy is no longer there
};

// Renames the files, then the folders deepest first, so each rel is still the backup's spelling
// when its turn comes. `changes` are in the order the scan found them (a folder before what it
// holds).
std::vector<SpellingFailure> take_new_spellings(const BackupFolderAnchor& anchor,
                                                const std::vector<SpellingChange>& changes);

}  // namespace qv
