#include "engine/scan/source_drives.h"

#include <atomic>

#include "mac/format_times.h"
#include "mac/volume_format.h"

namespace qv {
namespace {

std::atomic<uint64_t> walks{0};

// Each thread's last answer: the files of a folder mostly lie on one drive, so this spares the lock.
struct LastAnswer {
  uint64_t walk = 0;
  dev_t device = 0;
  SourceFacts facts;
};
thread_local LastAnswer last;

}  // namespace

SourceDrives::SourceDrives() : walk_(++walks) {}

SourceFacts SourceDrives::facts(dev_t device, const std::function<std::filesystem::path()>& path) {
  if (last.walk == walk_ && last.device == device) return last.facts;
  SourceFacts facts;
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [known, known_facts] : known_)
      if (known == device) {
        facts = known_facts;
        found = true;
        break;
      }
  }
  if (!found) {
    // Asked outside the lock: reading the mount table and a device's boot sector takes a while.
    facts.keeps_change_time = format_keeps_change_time(volume_format(path()));
    std::lock_guard lock(mutex_);
    known_.emplace_back(device, facts);
  }
  last = {walk_, device, facts};
  return facts;
}

}  // namespace qv
