#pragma once
// Turns for copies going into folders whose names a drive that ignores case may take for one:
// "Data" and "data", and also "data-ς" and "data-σ", which exFAT upper-cases alike, or names that
// differ in Unicode normalization. There they are one folder, so two copies of the same name at
// once would share one temporary file: such folders are copied by one task, one after the other,
// while every other folder copies freely.
#include <cstddef>
#include <filesystem>
#include <vector>

namespace qv {

// The copying tasks for folders (below the backup folder) given in the scan's order: each task is
// the numbers of the folders it copies, in that order, and the tasks are in the order of their
// first folder. A folder copies alone unless a drive may take it for another, so of two names the
// drive takes for one, the first by name is always copied first.
std::vector<std::vector<size_t>> folder_turns(const std::vector<std::filesystem::path>& folders);

}  // namespace qv
