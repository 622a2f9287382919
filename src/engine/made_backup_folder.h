#pragma once
// Whether a folder is a backup folder: one this program proves its own (known_backup_folders.h),
// or one that holds the older copies a backup keeps. Such a folder is never offered as a folder of
// the user's to back up, and may become the backup folder again.
#include <filesystem>
#include <string_view>

namespace qv {

bool is_made_backup_folder(const std::filesystem::path& folder);

// "Quorvale Backup ...", whatever the capitals: the names this program gives backup folders.
bool is_named_like_a_backup_folder(std::string_view name);

// Whether a backup may go into the folder: it is not there, holds nothing but its mark, is named
// like a backup folder, or is one (above). A backup moves every file in its folder that it did not
// copy itself into the older copies, so the user's own folder must never become the backup folder;
// its path alone proves nothing, as another drive mounted at the same path may hold a folder of
// that name.
bool may_hold_the_backup(const std::filesystem::path& folder);

}  // namespace qv
