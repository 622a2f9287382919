/*
 * Keeps a bounded heap under a mutex, so a file that ranks too low is turned away after one
 * comparison with the front. Sorting waits until the list is read.
 */
#include "engine/backup/newest_files.h"

#include <algorithm>

#include "common/text.h"

namespace qv {

bool NewestFiles::ranks_before(const FileTime& a_time, std::string_view a_rel, const Kept& b) {
  if (a_time != b.modified) return a_time > b.modified;
  return a_rel < std::string_view(b.rel);
}

void NewestFiles::offer(std::string_view rel, FileTime modified) {
  // Without this, keeping none would read the front of an empty heap.
  if (keep_ == 0) return;
  // The standard heap puts its greatest element in front; with this order that is the file ranked
  // last.
  const auto order = [](const Kept& a, const Kept& b) { return ranks_before(a.modified, a.rel, b); };
  std::lock_guard lock(mutex_);
  if (heap_.size() < keep_) {
    heap_.push_back({modified, std::string(rel)});
    std::push_heap(heap_.begin(), heap_.end(), order);
    return;
  }
  if (!ranks_before(modified, rel, heap_.front())) return;
  std::pop_heap(heap_.begin(), heap_.end(), order);
  heap_.back() = {modified, std::string(rel)};
  std::push_heap(heap_.begin(), heap_.end(), order);
}

std::vector<std::string> NewestFiles::newest_first() const {
  std::vector<Kept> kept;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so sorting does not hold up the copying threads.
    kept = heap_;
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return ranks_before(a.modified, a.rel, b); });
  std::vector<std::string> rels;
  rels.reserve(kept.size());
  for (const Kept& file : kept) rels.push_back(utf8_lossy(file.rel));
  return rels;
}

}  // namespace qv
