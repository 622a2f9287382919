#pragma once
// Whether a folder looks like one this program backs up into, from the folder alone and the last
// backup's record, for places that must not offer it as a folder to back up.
#include <filesystem>

namespace qv {

// True for a folder named like a backup folder ("Quorvale Backup ..."), one holding the folders a
// backup makes ("Older copies", "Phones"), and the folder the last backup went into.
bool looks_like_made_backup_folder(const std::filesystem::path& folder);

}  // namespace qv
