#pragma once
// What each drive a walk of the sources meets keeps of a file's times, asked of the system once per
// device in a walk: a card or stick mounted inside a source folder is judged by its own format, not
// by the drive of the folder that holds it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/copy/unchanged_copy.h"

namespace qv {

class SourceDrives {
 public:
  SourceDrives();
  // The facts of the drive with this device number; `path` names a file on it, asked only the first
  // time the device is met. Safe to call from several threads.
  SourceFacts facts(dev_t device, const std::function<std::filesystem::path()>& path);

 private:
  const uint64_t walk_;  // tells this walk's answers from another's in a thread's last answer
  std::mutex mutex_;
  std::vector<std::pair<dev_t, SourceFacts>> known_;
};

}  // namespace qv
