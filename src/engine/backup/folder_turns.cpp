#include "engine/backup/folder_turns.h"

#include "common/fold_case.h"

namespace qv {

FolderTurns::FolderTurns(const std::vector<std::filesystem::path>& folders) : turn_of_(folders.size()) {
  std::map<std::string, std::vector<size_t>> tasks_of;  // by the key of names a drive may take for one
  for (size_t task = 0; task < folders.size(); ++task) tasks_of[same_path_key(folders[task])].push_back(task);
  for (const auto& [folded, tasks] : tasks_of) {
    if (tasks.size() < 2) continue;
    auto turn = std::make_shared<std::mutex>();
    for (size_t task : tasks) turn_of_[task] = turn;
  }
}

std::unique_lock<std::mutex> FolderTurns::take(size_t task) const {
  if (!turn_of_[task]) return {};
  return std::unique_lock<std::mutex>(*turn_of_[task]);
}

}  // namespace qv
