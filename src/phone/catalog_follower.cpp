/*
 * Keeps track of a phone's files while its catalogue may be replaced during a copy. place_of is
 * asked before a file is requested and gives its current index with the catalogue's stamp;
 * check_answer takes that place back afterwards and tells whether what came can be trusted to be
 * the file. Both call follow first, which refreshes the private copy of the catalogue when the
 * stamp has changed.
 */
#include "phone/catalog_follower.h"

#include <algorithm>

namespace qv {
namespace {

bool names_the_file(const CatalogEntry& entry, const PhoneFile& file) {
  return entry.path == file.path && entry.size == file.size && entry.mtime == file.mtime;
}

}  // namespace

CatalogFollower::CatalogFollower(std::string helper_id, uint64_t stamp)
    : helper_id_(std::move(helper_id)), taken_stamp_(stamp), stamp_(stamp) {}

bool CatalogFollower::follow() {
  {
    // The lock covers the lookup and the clone, since the device belongs to the shared link. The
    // path table is built after it is released, from the private copy alone.
    auto link = lock_helper_link();
    const HelperDevice* device = find_helper_device(link->devices, helper_id_);
    if (!device || !device->catalog) return false;
    if (device->catalog_stamp == stamp_) return true;
    current_ = clone_catalog(*device->catalog);
    stamp_ = device->catalog_stamp;
    previous_stamp_ = device->previous_catalog_stamp;
  }
  by_path_.clear();
  by_path_.reserve(current_.size());
  // The table holds positions in current_, not the helper's indexes, which entry_at looks up
  // instead.
  for (size_t at = 0; at < current_.size(); ++at) by_path_.emplace(current_[at].path, at);
  return true;
}

const CatalogEntry* CatalogFollower::entry_at(uint64_t index) const {
  // Entries keep the helper's order, so their indexes rise.
  const auto found = std::lower_bound(current_.begin(), current_.end(), index,
                                      [](const CatalogEntry& entry, uint64_t wanted) { return entry.index < wanted; });
  return found != current_.end() && found->index == index ? &*found : nullptr;
}

std::variant<CatalogPlace, std::string> CatalogFollower::place_of(const PhoneFile& file) {
  if (!follow()) return std::string("The phone is not connected any more.");
  // The file's index came from the catalogue with this stamp, so it still holds without a search.
  if (stamp_ == taken_stamp_) return CatalogPlace{file.index, stamp_};
  // Trying the old index first also settles files that share path, size and time, which the search
  // by path below could not tell apart.
  if (const CatalogEntry* same = entry_at(file.index); same && names_the_file(*same, file)) {
    return CatalogPlace{file.index, stamp_};
  }
  const auto [first, last] = by_path_.equal_range(file.path);
  const CatalogEntry* match = nullptr;
  size_t matches = 0;
  for (auto it = first; it != last; ++it) {
    if (!names_the_file(current_[it->second], file)) continue;
    match = &current_[it->second];
    ++matches;
  }
  if (matches == 1) return CatalogPlace{match->index, stamp_};
  if (matches > 1) {
    return std::string("the phone listed its files anew during the copy and this one can no longer be told apart "
                       "from another of the same name; it is copied next time");
  }
  // The path is still listed, but no entry has the same size and time.
  if (first != last) return std::string("it changed on the phone during the copy; it is copied next time");
  return std::string("it is no longer on the phone");
}

std::optional<std::string> CatalogFollower::check_answer(const PhoneFile& file, const CatalogPlace& asked) {
  const std::string doubt =
      "the phone listed its files anew while this one was sent, so what came may be another file; it was not kept "
      "and is copied next time";
  // With the phone gone, nothing can confirm which file was sent, so the answer is doubted as
  // well.
  if (!follow()) return doubt;
  if (stamp_ == asked.stamp) return std::nullopt;
  // One catalogue came since the file was asked for: the helper read the index in that one or in
  // the one before, and both must name the file.
  const CatalogEntry* now = entry_at(asked.index);
  // If the file was asked for at stamp 5 and the catalogue is now 6 with 5 before it, the index
  // must name the same file in 6. At 7, with 6 before it, a catalogue in between was not checked,
  // so the answer is refused.
  if (previous_stamp_ == asked.stamp && now && names_the_file(*now, file)) return std::nullopt;
  return doubt;
}

}  // namespace qv
