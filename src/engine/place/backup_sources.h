#pragma once
// What a backup covers: the folders to back up, each with the name of its folder inside the
// backup folder, and the small facts about the home folder that many parts share.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"

namespace qv {

struct BackupSource {
  std::filesystem::path path;       // the folder on this computer
  std::string name;                 // its folder inside the backup folder; empty for the home folder
  std::optional<std::string> ext;   // only files with this (lower-case) extension belong to it
};

struct UserFolder {
  std::string name;
  std::string path;
  std::string cloud;  // "iCloud Drive" when the folder lies in iCloud Drive
};

// Desktop, Documents, Pictures, Movies, Music, Downloads inside the home folder.
std::vector<UserFolder> default_folders();
// The folders to back up (from `mode`, `picked` and `extra`), none inside another, in order.
std::vector<std::filesystem::path> folders_to_back_up(const Settings& settings);
// The folders to back up with their names inside the backup folder.
std::vector<BackupSource> backup_sources(const Settings& settings);
// The path's text without trailing "/" and "\", lower-cased.
std::string path_key(const std::filesystem::path& path);

}  // namespace qv
