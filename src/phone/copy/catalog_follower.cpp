/*
 * Finds where a file from an earlier catalogue stands in the newest one, and judges whether a
 * download or refusal can be trusted to concern that file. Each public query first calls follow(),
 * which refreshes the stamps and, when needed, the held entries and their path lookup; the answer
 * then rests on that state. A caller asks place_of() before the download and hands the same place
 * to check_answer() or check_refusal() afterwards, because the stamp in it shows whether the
 * catalogue changed in between.
 */
#include "phone/copy/catalog_follower.h"

#include <algorithm>

namespace qv {
namespace {

bool names_the_file(const CatalogEntry& entry, const PhoneFile& file) {
  return entry.path == file.path && entry.size == file.size && entry.mtime == file.mtime;
}

CatalogMiss unknown_list(CatalogLoss why) {
  if (why == CatalogLoss::too_long) return {CatalogMiss::Why::list_too_long, kCatalogTooLongText};
  return {CatalogMiss::Why::list_unknown, kHelperLineUnreadableText};
}

}  // namespace

// The taken catalogue counts as held although current_ is still empty: while it stays the newest,
// place_of() answers with the file's own index and needs no entries.
CatalogFollower::CatalogFollower(std::string helper_id, uint64_t stamp)
    : helper_id_(std::move(helper_id)), taken_stamp_(stamp), stamp_(stamp), held_stamp_(stamp) {}

CatalogFollower::Newest CatalogFollower::follow() {
  Newest newest = Newest::files;
  {
    // The device pointer leads into the locked link, so everything needed is copied out before
    // this block ends; the path lookup is built after the lock is released.
    auto link = lock_helper_link();
    const HelperDevice* device = find_helper_device(link->devices, helper_id_);
    if (!device || !device->catalog) return Newest::gone;
    stamp_ = device->catalog_stamp;
    previous_stamp_ = device->previous_catalog_stamp;
    listed_ = device->catalog_listed;
    loss_ = device->catalog_loss;
    // Leaves current_ and held_stamp_ at an older catalogue, so callers must not look up entries
    // after this result.
    if (loss_ != CatalogLoss::none) return Newest::unknown;
    if (!lists_its_files(*device)) newest = Newest::not_sharing;
    if (held_stamp_ == stamp_) return newest;
    current_ = clone_catalog(*device->catalog);
    held_stamp_ = stamp_;
  }
  // The map stores positions in current_, so it must be rebuilt whenever the entries are replaced.
  by_path_.clear();
  by_path_.reserve(current_.size());
  for (size_t at = 0; at < current_.size(); ++at) by_path_.emplace(current_[at].path, at);
  return newest;
}

const CatalogEntry* CatalogFollower::entry_at(uint64_t index) const {
  // Entries keep the helper's order, so their indexes rise.
  const auto found = std::lower_bound(current_.begin(), current_.end(), index,
                                      [](const CatalogEntry& entry, uint64_t wanted) { return entry.index < wanted; });
  // Indexes may have gaps: with 0, 2 and 5, a search for 3 stops at 5 and gives null. The pointer
  // holds only until follow() replaces the entries.
  return found != current_.end() && found->index == index ? &*found : nullptr;
}

std::variant<CatalogPlace, CatalogMiss> CatalogFollower::place_of(const PhoneFile& file) {
  switch (follow()) {
    case Newest::gone:
      return CatalogMiss{CatalogMiss::Why::phone_gone, "The phone is not connected any more."};
    case Newest::unknown:
      return unknown_list(loss_);
    case Newest::not_sharing:
      return CatalogMiss{CatalogMiss::Why::not_sharing,
                         "the phone stopped sharing its photos (it locked, or waits for your OK) before this one was "
                         "copied"};
    case Newest::files:
      break;
  }
  if (stamp_ == taken_stamp_) return CatalogPlace{file.index, stamp_};
  // Trying the old index first also settles twins: two entries alike in path, size and time would
  // count as two matches below.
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
    return CatalogMiss{CatalogMiss::Why::in_doubt,
                       "the phone listed its files anew during the copy and this one can no longer be told apart "
                       "from another of the same name; it is copied next time"};
  }
  // The path is still listed, but no entry under it has the same size and time.
  if (first != last) {
    return CatalogMiss{CatalogMiss::Why::changed_on_phone, "it changed on the phone during the copy; it is copied next time"};
  }
  return CatalogMiss{CatalogMiss::Why::changed_on_phone, "it is no longer on the phone"};
}

std::optional<CatalogMiss> CatalogFollower::check_refusal(const CatalogPlace& asked) {
  if (follow() == Newest::gone || stamp_ == asked.stamp) return std::nullopt;
  return CatalogMiss{CatalogMiss::Why::in_doubt,
                     "the phone listed its files anew while this one was asked for, so it may have answered for another "
                     "file; it is copied next time"};
}

std::optional<CatalogMiss> CatalogFollower::check_answer(const PhoneFile& file, const CatalogPlace& asked) {
  const CatalogMiss doubt{CatalogMiss::Why::in_doubt,
                          "the phone listed its files anew while this one was sent, so what came may be another file; "
                          "it was not kept and is copied next time"};
  const Newest newest = follow();
  if (newest == Newest::gone) return doubt;
  // With asked stamp 7, a newest of 7 ends here; newest 8 after 7 goes on to the entry test;
  // newest 9 after 8 is in doubt.
  if (stamp_ == asked.stamp) return std::nullopt;
  if (newest == Newest::unknown) return unknown_list(loss_);
  // One catalogue came since the file was asked for: the helper read the index in that one or in
  // the one before. An empty one refuses every index, so a saved file was read in the one before;
  // any other must name the file too.
  if (previous_stamp_ != asked.stamp) return doubt;
  if (listed_ == 0) return std::nullopt;
  const CatalogEntry* now = entry_at(asked.index);
  if (now && names_the_file(*now, file)) return std::nullopt;
  return doubt;
}

}  // namespace qv
