#pragma once
// Where the copies found equal (equal_copies.h) are kept between runs: in this computer's data
// folder, one file per backup folder, named by the id of its mark. Nothing is written into the
// backup folder for it, and a backup folder renamed or reached by another path keeps its memo.
#include <filesystem>
#include <vector>

#include "engine/copy/equal_copies.h"

namespace qv {

// The memo's file for the backup folder with this mark id.
std::filesystem::path equal_copies_path(const std::string& mark_id);

// What earlier runs found in the backup folder: nothing when it carries no mark that can be read,
// or its memo is missing, too large or damaged (its copies are then compared by their bytes).
std::vector<EqualCopy> load_equal_copies(const std::filesystem::path& backup_folder);

// Keeps what the run may pass on, when it differs from what it started with: written to a
// temporary file and renamed into place. A failure is ignored: the next run compares bytes again.
void save_equal_copies(const std::filesystem::path& backup_folder, const EqualCopies& memo);

}  // namespace qv
