/*
 * Judges by name and by content whether a folder belongs to backups; may_hold_the_backup joins
 * both tests, after letting through a path that is no directory.
 */
#include "engine/made_backup_folder.h"

#include <string>
#include <system_error>

#include "common/fold_case.h"
#include "common/path_components.h"
#include "common/text.h"
#include "engine/backup_folder_mark.h"
#include "engine/known_backup_folders.h"
#include "engine/older_copies.h"

namespace qv {

bool is_made_backup_folder(const std::filesystem::path& folder) {
  return entry_exists(folder / std::string(kOlderCopiesFolder)) || is_proven_backup_folder(folder);
}

bool is_named_like_a_backup_folder(std::string_view name) { return lower_text(name).starts_with("quorvale backup "); }

bool may_hold_the_backup(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec) || !holds_more_than_its_mark(folder)) return true;
  // The name is tested first, as plain text; the folder's contents are looked at only when that
  // fails.
  return is_named_like_a_backup_folder(path_text(folder.filename())) || is_made_backup_folder(folder);
}

}  // namespace qv
