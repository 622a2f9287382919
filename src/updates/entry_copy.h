#pragma once
// Copies of plain files between open folders of one drive, for drives that make no second link:
// there an install keeps an old file aside by copying it, so that its name holds it until the new
// file is renamed over it, and the name never stands empty.
#include <optional>
#include <string>

namespace qv {

// Copies the plain file `name` of the folder open at `from` (never through a link) to the file
// `work_name` (made or written over) in the folder open at `work`, with its bytes, mode and times,
// synced. Nothing, or the system's error (EINVAL: not a plain file).
std::optional<int> copy_file_at(int from, const std::string& name, int work, const char* work_name);

// True when the two entries are one file, or plain files of the same mode, time and bytes: the
// copy that copy_file_at made of the other.
bool same_file_or_copy(int folder_a, const std::string& name_a, int folder_b, const std::string& name_b);

}  // namespace qv
