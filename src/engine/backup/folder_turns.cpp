#include "engine/backup/folder_turns.h"

#include <map>
#include <string>

#include "common/fold_case.h"

namespace qv {

std::vector<std::vector<size_t>> folder_turns(const std::vector<std::filesystem::path>& folders) {
  std::vector<std::vector<size_t>> tasks;
  std::map<std::string, size_t> task_of;  // by the key of names a drive may take for one
  for (size_t folder = 0; folder < folders.size(); ++folder) {
    const auto [at, added] = task_of.try_emplace(same_path_key(folders[folder]), tasks.size());
    if (added) tasks.emplace_back();
    tasks[at->second].push_back(folder);
  }
  return tasks;
}

}  // namespace qv
