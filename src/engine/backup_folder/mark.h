#pragma once
// The mark a backup folder of this program carries: the file ".quorvale-backup-folder" directly
// inside it, holding the folder's own random id, which the record of backup folders keeps too, and
// whose backup it is (the computer, the user, the home folder and the computer's hardware id). A
// folder so proves itself ours by what it holds, also on drives that keep no birth time of a
// folder (exFAT, FAT, many network shares): another folder at the same path holds no such id. With
// the records lost, the owner still tells this computer's own backup from another's.
// Browsing, finding, restoring, the scan and the report never show or copy the mark.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kBackupFolderMarkName = ".quorvale-backup-folder";

// Whose backup a folder is.
struct BackupFolderOwner {
  std::string computer;
  std::string user;
  std::string home;
  std::string hardware;  // empty where the system gives none
  bool operator==(const BackupFolderOwner&) const = default;
};

struct BackupFolderMark {
  std::string id;
  std::optional<BackupFolderOwner> owner;  // nothing in a mark written before marks told the owner
};

// This process's computer and user, as the mark records them.
BackupFolderOwner this_backup_owner();
// One computer and user: the same user and home folder, on the same hardware where both marks
// know it, else on a computer of the same name.
bool same_computer_and_user(const BackupFolderOwner& a, const BackupFolderOwner& b);

// The folder's mark, or nothing when it carries no readable one. Reads the bare id of older marks.
std::optional<BackupFolderMark> read_backup_folder_mark(const std::filesystem::path& folder);
// The mark's text as it is written.
std::string backup_folder_mark_text(const BackupFolderMark& mark);

// The folder's id: the one its mark holds, else a new one written into a new mark. A mark without
// an owner gets this one's. Call it only for a folder proven ours. Nothing when no mark is there
// and none could be written.
std::optional<std::string> mark_backup_folder(const std::filesystem::path& folder);

// True for the mark and what writing it may leave behind, compared without regard to ASCII case
// (a drive that ignores case takes other capitals for the same file).
bool is_backup_folder_mark_name(std::string_view name);

// True when the folder lists any entry besides the mark: a backup, or other files, are in it.
bool holds_more_than_its_mark(const std::filesystem::path& folder);

}  // namespace qv
