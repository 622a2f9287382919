#pragma once
// Whether a folder is a backup folder, and whose: the one rule for choosing a place and for the
// backup itself. A backup moves every file in its folder that it did not copy itself into the older
// copies, where pruning deletes them, so only a folder that is proven ours, or is plainly a backup
// and no one else's, may hold it. Where there is a mark, the mark decides; a path, a name or an
// "Older copies" entry alone proves nothing, as another drive mounted at the same path may hold a
// folder of that name, and another computer may keep its backup on the same drive.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/backup_folder/mark.h"

namespace qv {

enum class FolderStanding {
  absent,             // not there, or holding nothing at all
  ours,               // its mark names a folder in the record; or, with no readable mark, the record keeps its birth
  ours_unrecorded,    // marked for this computer and user, but missing from the record (records lost)
  from_before_marks,  // unmarked, and its "Older copies" holds nothing but dated sets
  anothers_backup,    // marked by another computer or user, or by a mark that tells no owner
  unreadable_mark,    // someone's backup, by a mark this release cannot read
  users_files,        // unmarked, holding files that are no backup of ours
};

struct FolderVerdict {
  FolderStanding standing = FolderStanding::absent;
  std::optional<BackupFolderOwner> owner;  // whose backup, for another's when its mark tells

  bool may_hold_the_backup() const {
    return standing == FolderStanding::absent || is_proven_ours() || standing == FolderStanding::from_before_marks;
  }
  bool is_proven_ours() const {
    return standing == FolderStanding::ours || standing == FolderStanding::ours_unrecorded;
  }
};

FolderVerdict judge_backup_folder(const std::filesystem::path& folder);
bool may_hold_the_backup(const std::filesystem::path& folder);

// Why the folder may not hold the backup, as a sentence's start ("The folder {path} holds the
// backup of another computer, "Ann's Mac", not this backup"); nothing when it may.
std::optional<std::string> not_this_backup_words(const std::filesystem::path& folder, const FolderVerdict& verdict);

// Why a job may not write into the folder, in one sentence; nothing when it may. Another drive
// mounted where the backup's drive was may hold a folder of that name.
std::optional<std::string> refusal_to_write_into(const std::filesystem::path& folder);

// Whose backup another's is, for a sentence: "the backup of another computer, "Ann's Mac"".
std::string anothers_backup_words(const FolderVerdict& verdict);

// What a mark that cannot be read tells, for a sentence: "is marked as a backup, but its mark can't be read".
inline constexpr std::string_view kUnreadableMarkWords = "is marked as a backup, but its mark can't be read";

// Whether a folder is a backup folder: one this program proves its own, or one that holds the
// older copies a backup keeps. Such a folder is never offered as a folder of the user's to back up.
bool is_made_backup_folder(const std::filesystem::path& folder);

}  // namespace qv
