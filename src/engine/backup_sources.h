#pragma once
// What a backup covers: the folders to back up, each with the name of its folder inside the
// backup folder, and the small facts about the home folder that many parts share.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// What the user picked to back up (the `mode`, `picked` and `extra` of the settings).
struct SourceChoice {
  std::string mode;
  std::vector<std::string> picked;
  std::vector<std::string> extra;
};

// home_folder_or_shared()/"Library"/"Mobile Documents"/"com~apple~CloudDocs".
std::filesystem::path icloud_drive_folder();
// Desktop, Documents, Pictures, Movies, Music, Downloads inside the home folder.
std::vector<UserFolder> default_folders();
// The folders to back up, none inside another, in the user's order.
std::vector<std::filesystem::path> folders_to_back_up(const SourceChoice& choice);
// The folders to back up with their names inside the backup folder.
std::vector<BackupSource> backup_sources(const SourceChoice& choice);
// The path's text without trailing "/" and "\", lower-cased.
std::string path_key(const std::filesystem::path& path);

}  // namespace qv
