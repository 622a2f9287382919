#pragma once
// The report's one-click fixes: put a folder or a drive into the backup, and let backups download
// files that are kept only online. Each changes the settings under the settings lock and drops
// the cached report.
#include <optional>
#include <string>

namespace qv {

// A folder right inside the home folder joins `picked` in "pick" mode; any other path joins
// `extra` as sent. Nothing, or one sentence for the user.
std::optional<std::string> report_add_folder(const std::string& path);

std::optional<std::string> set_cloud_fetch(bool on);

}  // namespace qv
