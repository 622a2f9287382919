/*
 * Asks the disk utility to eject a volume and then judges success by whether its path disappears,
 * not by the tool's answer. The path is checked first, so that nothing outside the volumes root
 * reaches the tool.
 */
#include "mac/eject.h"

#include <sys/stat.h>

#include <string>
#include <thread>

#include "common/platform_roots.h"
#include "common/process_runner.h"
#include "common/text.h"

namespace qv {
namespace {

// 20 looks with 500 ms after each make about 10 seconds of waiting before giving up.
constexpr int kLooks = 20;
constexpr std::chrono::milliseconds kLookEvery{500};

bool still_there(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool under_volumes_root(std::string_view path) {
  std::string prefix = path_text(volumes_root());
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // The closing slash makes the match end at a whole name: with a root of "/Volumes",
  // "/VolumesOld/A" does not match, and "/Volumes/" alone is refused by the size test.
  prefix += "/";
  return path.starts_with(prefix) && path.size() > prefix.size();
}

}  // namespace

bool eject_drive(std::string_view path, const SleepFor& sleep) {
  std::string text(path);
  if (!under_volumes_root(text) || text.find('\0') != std::string::npos || !still_there(text)) return false;
  ProgramRun run;
  run.program = "/usr/sbin/diskutil";
  run.args = {"eject", text};
  run.time_limit = std::chrono::seconds(60);
  run_program(run);
  for (int look = 0; look < kLooks; ++look) {
    if (!still_there(text)) return true;
    if (sleep) {
      sleep(kLookEvery);
    } else {
      std::this_thread::sleep_for(kLookEvery);
    }
  }
  return false;
}

}  // namespace qv
