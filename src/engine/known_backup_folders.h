#pragma once
// The backup folders this program has copied files into, kept beside the settings
// (backup-folders.json) by path and by when the folder was made, which tells apart two drives
// mounted at one path. Going back to one of them (another drive was used in between, or the user
// gave it a name of their own) is then known as going back to a backup, whatever its name.
#include <filesystem>

namespace qv {

// Remembers the folder (a backup reached its copying there). The newest few hundred are kept.
void remember_backup_folder(const std::filesystem::path& folder);
// The folder was renamed: it is remembered under its new path only.
void rename_remembered_backup_folder(const std::filesystem::path& from, const std::filesystem::path& to);
bool is_remembered_backup_folder(const std::filesystem::path& folder);

std::filesystem::path remembered_backup_folders_path();

}  // namespace qv
