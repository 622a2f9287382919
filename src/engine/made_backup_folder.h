#pragma once
// Whether a folder is a backup folder: one this program proves its own (known_backup_folders.h),
// or one that holds the older copies a backup keeps. Such a folder is never offered as a folder of
// the user's to back up, and may become the backup folder again.
#include <filesystem>

namespace qv {

bool is_made_backup_folder(const std::filesystem::path& folder);

}  // namespace qv
