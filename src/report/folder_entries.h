#pragma once
// Lists a folder's entries with their status, links not followed.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace qv {

// Calls `visit` with the name and status of each entry other than "." and ".."; entries whose
// status cannot be read are skipped. False when the folder cannot be read.
bool for_each_entry(const std::filesystem::path& folder,
                    const std::function<void(std::string_view name, const struct stat& status)>& visit);

}  // namespace qv
