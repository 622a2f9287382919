#pragma once
// A new spelling for the backup folder where the drive takes the old and the new name for the one
// folder ("Quorvale Backup" and "quorvale backup" on a drive that ignores case). Some drives refuse
// such a rename, or keep the old spelling, so the folder goes through a temporary name: renames
// only, so nothing in it is ever lost. Cut short between the two steps, it waits under that name
// until the next job or rename puts it back under the name the settings hold.
#include <filesystem>
#include <string_view>

#include "common/file_descriptor.h"

namespace qv {

// The temporary name, beside the backup folder in the place's root.
inline constexpr std::string_view kRespellingName = ".quorvale-respelling";

// Renames `root`/`from` to `root`/`to` through the temporary name. The caller holds the folder's
// lock, and has checked that the drive lands `to` on `from` alone. Gives 0, or the errno of the
// failing step; the folder is then back under `from` where the system lets it go back.
int respell_backup_folder(const std::filesystem::path& root, const std::filesystem::path& from,
                          const std::filesystem::path& to);

// Where nothing stands at `folder` (one name in the root the caller holds open) and a folder proven
// ours waits under the temporary name with no one holding its lock, that folder takes the name.
void finish_cut_short_respelling(const FileDescriptor& root, const std::filesystem::path& root_path,
                                 const std::filesystem::path& folder);

}  // namespace qv
