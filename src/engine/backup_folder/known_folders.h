#pragma once
// The backup folders this program has used, kept beside the settings (backup-folders.json): each
// by its path, when the folder was made, and the id of its mark (mark.h). Going back
// to one of them (another drive was used in between, or the folder was given a name of the user's
// own) is then known as going back to a backup, whatever its name.
//
// A folder is proven ours by what it holds, never by its path alone: its mark names one of the ids
// kept here, or, for a folder without a readable mark, where the system keeps when folders were
// made on both sides, a folder kept at the same path was made at the same moment. Another drive
// mounted at the same path, holding a folder of that name, proves nothing. Every folder is kept by
// its own id, so two drives of one name that take turns at one place are both ours.
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// Remembers a folder the judgement lets hold the backup, marking it first: a new mark where no
// entry has the mark's name, our own bare mark given its owner, and a mark that cannot be read
// written anew only where the record proves the folder ours by its birth. A folder marked by
// another, or whose mark cannot be read and nothing else proves ours, is neither marked nor kept.
// The newest few hundred are kept.
void remember_backup_folder(const std::filesystem::path& folder);
// The folder was renamed: it is remembered under its new path only.
void rename_remembered_backup_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the folder is proven one of ours.
bool is_proven_backup_folder(const std::filesystem::path& folder);
// The name of the folder directly inside root that is proven ours and was remembered last, if any
// (links are not followed).
std::optional<std::string> proven_backup_folder_in(const std::filesystem::path& root);

std::filesystem::path remembered_backup_folders_path();

}  // namespace qv
