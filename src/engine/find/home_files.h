#pragma once
// The Home screen's numbers about the backups of the current destination and the few most
// recently changed files of the last backup.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/history.h"
#include "engine/index/backup_index.h"

namespace qv {

// At most this many files in `recent`.
inline constexpr size_t kRecentFiles = 8;

// {backups, latest, files, recent, recent_total} from an index, the destination's root, the
// history (newest first) and the record of what the last backup copied. recent_total is null when
// that record is another folder's (a backup went elsewhere since): recent then holds the newest files.
nlohmann::ordered_json home_files_of(const BackupIndex& index, const std::string& dest_root,
                                     const std::vector<Run>& history, const Recent& recent);

// The command: the same for the current destination, or the sentence of backup_index.
std::variant<nlohmann::ordered_json, std::string> home_files();

}  // namespace qv
