#pragma once
// Puts the files of a verified update in place of the running program and the files beside it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_archive.h"

namespace qv {

// Writes every file into a fresh folder beside the program first and syncs it; only when all are
// written does it rename each over its old self (each rename atomic), the program itself last.
// The archive must hold a file with the program's own name. Nothing, or one sentence on failure
// (before the first rename nothing in place has changed).
std::optional<std::string> swap_in_update(const std::vector<ArchiveFile>& files,
                                          const std::filesystem::path& program_path);

}  // namespace qv
