/*
 * Holds the calling thread at a named step until a file in the folder named by the environment
 * releases it.
 */
#include "updates/install_pauses.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/json_record.h"
#include "common/path_components.h"

namespace qv {

void pause_before_install_step(std::string_view step) {
  const char* named = std::getenv(kInstallPausesVariable);
  if (named == nullptr || *named == '\0') return;
  const std::filesystem::path folder(named);
  struct stat status {};
  // lstat does not follow links, so a link to a folder does not count.
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;

  // Shared by all threads; the first stop is 1.
  static std::atomic<int> stops{0};
  const std::string n = std::to_string(++stops);
  write_file_atomic(folder / ("paused-" + n), step);
  // Waits without a time limit.
  while (!entry_exists(folder / ("go-" + n)) && !entry_exists(folder / "go"))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace qv
