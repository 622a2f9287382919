#pragma once
// Counts the files of a folder tree until a deadline, so that a huge folder cannot stall the report.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "report/report_clock.h"

namespace qv {

struct FolderTotals {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t online_files = 0;  // kept only online by a cloud-storage app
  uint64_t online_bytes = 0;
  int64_t newest = 0;         // Unix seconds of the newest change among the counted files
  bool missing = false;       // the start folder does not exist
};

// Skips junk and symbolic links. With an extension, counts only files whose lower-cased name ends
// with "." + ext. The deadline is tested before each folder is read; past it, the totals so far
// are the answer.
FolderTotals walk_folder_timed(const std::filesystem::path& folder, const std::optional<std::string>& ext,
                               std::chrono::steady_clock::time_point deadline, const ReportClock& clock);

}  // namespace qv
