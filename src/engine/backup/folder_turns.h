#pragma once
// Turns for copies going into folders whose names a drive that ignores case may take for one:
// "Data" and "data", and also "data-ς" and "data-σ", which exFAT upper-cases alike, or names that
// differ in Unicode normalization. There they are one folder, so two copies of the same name at
// once would share one temporary file: such folders take turns, while every other folder copies
// freely.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

class FolderTurns {
 public:
  // `folders` holds the folder (below the backup folder) of each task, by the task's number.
  explicit FolderTurns(const std::vector<std::filesystem::path>& folders);

  // Waits for the task's turn when another task goes into the same folder on such a drive; the
  // turn lasts as long as the lock given (an empty lock when the task needs no turn).
  std::unique_lock<std::mutex> take(size_t task) const;

 private:
  std::vector<std::shared_ptr<std::mutex>> turn_of_;  // by task; null when the folder is unshared
};

}  // namespace qv
