#include "engine/made_backup_folder.h"

#include <string>
#include <string_view>

#include "app/history.h"
#include "common/text.h"
#include "engine/fold_case.h"
#include "engine/older_copies.h"
#include "engine/path_components.h"

namespace qv {

bool looks_like_made_backup_folder(const std::filesystem::path& folder) {
  if (lower_text(path_text(folder.filename())).starts_with("quorvale backup")) return true;
  for (std::string_view made : {kOlderCopiesFolder, std::string_view("Phones")})
    if (entry_exists(folder / std::string(made))) return true;
  const std::string last_backup = load_recent().dir;
  return !last_backup.empty() && same_components(std::filesystem::path(last_backup), folder);
}

}  // namespace qv
