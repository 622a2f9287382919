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

// What stands at the mark's name in a folder, as the drive resolves the name. Any entry there is
// someone's mark; one that is no small regular file holding a mark of a form this release writes
// (a link, a pipe, a folder, a file cut short, a newer form) cannot be read, and never counts as no
// mark: it proves nothing, and is never written over unless the folder is proven ours otherwise.
enum class MarkState { none, readable, unreadable };
struct FoundMark {
  MarkState state = MarkState::none;
  std::optional<BackupFolderMark> mark;  // exactly when readable
};
FoundMark find_backup_folder_mark(const std::filesystem::path& folder);

// The folder's mark when it carries a readable one. Reads the bare id of older marks.
std::optional<BackupFolderMark> read_backup_folder_mark(const std::filesystem::path& folder);
// The mark's text as it is written.
std::string backup_folder_mark_text(const BackupFolderMark& mark);

// Call these only for a folder proven ours. Each writes the mark to a temporary file that is then
// renamed into place.
// A new mark with a new id, put only where no entry has the mark's name (nor comes meanwhile):
// the id, or nothing when none was put there.
std::optional<std::string> place_new_backup_folder_mark(const std::filesystem::path& folder);
// This computer's mark with the given id (a new one when empty), in place of the folder's own mark:
// a bare id of ours that learns its owner, or a mark that cannot be read in a folder the record
// proves ours by its birth. The id, or nothing when the mark could not be written.
std::optional<std::string> rewrite_backup_folder_mark(const std::filesystem::path& folder, std::string id);

// True for the mark and what writing it may leave behind, compared without regard to ASCII case
// (a drive that ignores case takes other capitals for the same file).
bool is_backup_folder_mark_name(std::string_view name);

// True when the folder lists any entry besides the mark (and the lock of a job in it, and the record
// of the drive's clock): a backup, or other files, are in it.
bool holds_more_than_its_mark(const std::filesystem::path& folder);

}  // namespace qv
