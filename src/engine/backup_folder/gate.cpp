/*
 * Checks the settings, then the destination, then the folder, and returns the sentence for the
 * first that fails.
 */
#include "engine/backup_folder/gate.h"

#include "app/settings.h"
#include "common/text.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"

namespace qv {

std::variant<std::filesystem::path, std::string> backup_folder_or_error() {
  const Settings settings = load_settings();
  if (!settings.dest) return std::string("Pick where the backup is kept first.");
  const Dest dest = *settings.dest;
  // Asked before the folder is: on an absent drive the folder is missing too, and the user would
  // be told to make a first backup.
  if (!dest_space(dest)) return dest_unreachable_text(dest);
  std::filesystem::path folder = backup_folder_path(dest);
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return folder;
  return "There is no backup in " + path_text(folder) + " yet. Click Back up now to make the first one.";
}

}  // namespace qv
