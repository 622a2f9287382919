#include "engine/made_backup_folder.h"

#include <string>

#include "common/path_components.h"
#include "engine/known_backup_folders.h"
#include "engine/older_copies.h"

namespace qv {

bool is_made_backup_folder(const std::filesystem::path& folder) {
  return entry_exists(folder / std::string(kOlderCopiesFolder)) || is_proven_backup_folder(folder);
}

}  // namespace qv
