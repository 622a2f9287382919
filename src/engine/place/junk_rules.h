#pragma once
// Entries that a backup never copies: file-system junk, the home folder's system, cache and
// tool folders, and the backup's temporary copies. The backup folder's mark and lock are the
// program's only at the backup folder's top: a user's file of that name anywhere else is theirs.
#include <filesystem>
#include <string_view>

namespace qv {

struct BackupSource;

// The name is compared lower-cased; folder rules never apply to files and the reverse.
bool is_junk(const std::filesystem::path& path, std::string_view name, bool is_folder);

// is_junk for a file, which needs no path.
bool is_junk_file(std::string_view name);

// True when the source has no extension filter or the lower-cased name ends with "." + ext.
bool has_wanted_extension(const BackupSource& source, std::string_view file_name);

// True for a name ending in the temporary-copy suffix, compared as written.
bool is_temp_copy_name(std::string_view name);

// True for the names the program keeps at the top of the backup folder: its mark, its lock and the
// record of its drive's clock.
// Only there are they the program's.
bool is_backup_folder_top_name(std::string_view name);

// True for the backup's own files, which no view of the backup shows: its temporary copies
// anywhere, and at the backup folder's top (`at_top`) its mark, lock and clock record.
bool is_backup_own_file(std::string_view name, bool at_top);

}  // namespace qv
