/*
 * Gives entries new names inside the folders they already lie in, and returns each failure as the
 * index of its change with the errno. Neighbouring file changes in one folder form a task for the
 * worker threads; folder changes run here, one by one, after the results of all tasks are taken.
 * The list must name a folder before anything below it, because entries are opened by their old
 * paths.
 */
#include "engine/new_spellings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "common/file_descriptor.h"
#include "engine/ordered_tasks.h"
#include "engine/worker_threads.h"

namespace qv {
namespace {

std::pair<std::string, std::string> folder_and_name(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  if (slash == std::string::npos) return {std::string(), rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

// Renames the changes [first, end), last first, all in one folder.
std::vector<SpellingFailure> rename_in_folder(const BackupFolderAnchor& anchor, const std::vector<SpellingChange>& changes,
                                              size_t first, size_t end) {
  std::vector<SpellingFailure> failures;
  FileDescriptor folder;
  const int open_error = anchor.open_below(folder_and_name(changes[first].rel).first, folder);
  // Counts down without wrapping below zero: for [0, 2) it visits 1, then 0, and stops.
  for (size_t at = end; at-- > first;) {
    const std::string old_name = folder_and_name(changes[at].rel).second;
    // When the folder cannot be opened, each change of the run is reported with that same error.
    if (open_error != 0) failures.push_back({at, open_error});
    else if (::renameat(folder.get(), old_name.c_str(), folder.get(), changes[at].name.c_str()) != 0)
      failures.push_back({at, errno});
  }
  return failures;
}

}  // namespace

std::vector<SpellingFailure> take_new_spellings(const BackupFolderAnchor& anchor,
                                                const std::vector<SpellingChange>& changes) {
  // Files first, a few folders at once: the drive takes a while for each rename. The folders then,
  // each after everything below it.
  std::vector<std::function<std::vector<SpellingFailure>()>> tasks;
  for (size_t first = 0; first < changes.size();) {
    size_t end = first + 1;
    if (!changes[first].folder) {
      // Only neighbours are joined: files a/x, a/y, b/z give the runs [0, 2) and [2, 3).
      const std::string folder = folder_and_name(changes[first].rel).first;
      while (end < changes.size() && !changes[end].folder && folder_and_name(changes[end].rel).first == folder) ++end;
      tasks.push_back([&anchor, &changes, first, end] { return rename_in_folder(anchor, changes, first, end); });
    }
    first = end;
  }
  std::vector<SpellingFailure> failures;
  // Read before the move below, which leaves the task list unusable.
  const size_t count = tasks.size();
  OrderedTasks<std::vector<SpellingFailure>> running(std::move(tasks), worker_threads());
  for (size_t task = 0; task < count; ++task)
    for (const SpellingFailure& failure : running.take(task)) failures.push_back(failure);
  // Backwards, so that "a/b" is renamed while "a" still has the old name its path needs.
  for (size_t at = changes.size(); at-- > 0;)
    if (changes[at].folder)
      for (const SpellingFailure& failure : rename_in_folder(anchor, changes, at, at + 1)) failures.push_back(failure);
  return failures;
}

}  // namespace qv
