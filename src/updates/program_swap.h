#pragma once
// Puts the files of a verified update in place of the running program and the files beside it:
// all of them change, or none.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_archive.h"

namespace qv {

// Writes every file into a fresh staging folder beside the program first and syncs it. Then, one
// name at a time (the program last), it keeps the old entry aside (a second link, or a copy on a
// drive without links) and renames the new file over it, so each name always holds a whole file
// and the program's name is never empty. When any step fails, every name gets its old entry
// back and the sentence says so. The archive must hold a file with the program's own name.
// A list of the names in that folder marks the moves as under way until the last is done: an
// install cut short (the power went) is undone by undo_interrupted_update, which this runs first.
// An install and an undo hold the lock of the program's folder, so only one at a time touches it,
// whichever copy of the program or user runs it; this one refuses while another holds it.
std::optional<std::string> swap_in_update(const std::vector<ArchiveFile>& files,
                                          const std::filesystem::path& program_path);

// Puts back the old files of an install that was cut short beside the program, and removes what
// any earlier install left beside it, never following a link out of a staging folder. It can be
// cut short itself at any step (a kill, a power cut): the next run finishes it, and each name
// ends as it was before the install. Nothing is put over, or taken from, a name that holds what
// the install did not put there (a file the user put there since): it stays, its old file stays
// kept, and the sentence says which names and where. Nothing, or one sentence when an old file
// could not be put back (it is then kept where it was, for the next try). While another install
// or undo holds the lock, it leaves everything as it is; where what stands at the lock's name is
// not ours, the sentence says so.
std::optional<std::string> undo_interrupted_update(const std::filesystem::path& program_path);

}  // namespace qv
