/*
 * Carries entries from one run to the next through two maps keyed by rel. before_ is filled by the
 * constructor and only read afterwards; kept_ starts empty and gathers what holds confirms and
 * remember adds. An entry that neither touches is thus missing from kept. mutex_ guards kept_ and
 * found_new_.
 */
#include "engine/copy/equal_copies.h"

#include <algorithm>
#include <utility>

namespace qv {

FileShape file_shape(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_size), time_ns(status.st_mtim), time_ns(status.st_ctim),
          static_cast<uint64_t>(status.st_ino)};
}

EqualCopies::EqualCopies(std::vector<EqualCopy> found_before) {
  for (EqualCopy& entry : found_before) {
    // The key needs its own copy, since entry.rel moves away with the entry.
    std::string rel = entry.rel;
    before_.emplace(std::move(rel), std::move(entry));
  }
}

bool EqualCopies::holds(std::string_view rel, const struct stat& source, const struct stat& copy) {
  const auto found = before_.find(std::string(rel));
  if (found == before_.end()) return false;
  const EqualCopy& entry = found->second;
  if (entry.source != file_shape(source) || entry.copy != file_shape(copy)) return false;
  std::lock_guard lock(mutex_);
  // An entry remember already stored for this rel in this run stays.
  kept_.try_emplace(entry.rel, entry);
  return true;
}

void EqualCopies::remember(std::string rel, const struct stat& source, const struct stat& copy,
                           const DriveClock& drive) {
  EqualCopy entry{rel, file_shape(source), file_shape(copy), drive.ahead_least, drive.ahead_most};
  std::lock_guard lock(mutex_);
  kept_.insert_or_assign(std::move(rel), std::move(entry));
  found_new_ = true;
}

std::vector<EqualCopy> EqualCopies::kept() const {
  std::vector<EqualCopy> entries;
  {
    std::lock_guard lock(mutex_);
    entries.reserve(kept_.size());
    for (const auto& [rel, entry] : kept_) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(), [](const EqualCopy& a, const EqualCopy& b) { return a.rel < b.rel; });
  return entries;
}

bool EqualCopies::differs_from_before() const {
  std::lock_guard lock(mutex_);
  // With nothing new, kept_ holds only entries of before_, so equal sizes mean none was dropped.
  return found_new_ || kept_.size() != before_.size();
}

}  // namespace qv
