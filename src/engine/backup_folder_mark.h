#pragma once
// The mark a backup folder of this program carries: the file ".quorvale-backup-folder" directly
// inside it, holding the folder's own random id, which the record of backup folders keeps too. A
// folder so proves itself ours by what it holds, also on drives that keep no birth time of a
// folder (exFAT, FAT, many network shares): another folder at the same path holds no such id.
// Browsing, finding, restoring, the scan and the report never show or copy the mark.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kBackupFolderMarkName = ".quorvale-backup-folder";

// The folder's id, or nothing when it carries no readable mark.
std::optional<std::string> read_backup_folder_mark(const std::filesystem::path& folder);

// The folder's id: the one its mark holds, else a new one written into a new mark. Nothing when no
// mark is there and none could be written.
std::optional<std::string> mark_backup_folder(const std::filesystem::path& folder);

// True for the mark and what writing it may leave behind, compared without regard to ASCII case
// (a drive that ignores case takes other capitals for the same file).
bool is_backup_folder_mark_name(std::string_view name);

// True when the folder lists any entry besides the mark: a backup, or other files, are in it.
bool holds_more_than_its_mark(const std::filesystem::path& folder);

}  // namespace qv
