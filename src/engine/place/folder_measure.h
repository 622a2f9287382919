#pragma once
// Measuring one folder for the sizes beside the list of folders to back up.
#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace qv {

struct FolderMeasure {
  uint64_t bytes = 0;
  uint64_t files = 0;
};

// Everything below the folder that a backup would look at: links and junk are not counted,
// unreadable folders and entries are skipped. A missing path measures 0.
FolderMeasure folder_size(const std::filesystem::path& path);

nlohmann::ordered_json folder_measure_json(const FolderMeasure& measure);

}  // namespace qv
