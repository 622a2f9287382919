/*
 * Gives equal names one shared id by probing a hash table of ids, whose names lie in one growing
 * text. A miss appends the text first, then its end offset, then fills a slot. After stop_adding
 * the slots are gone, so intern must not be called again.
 */
#include "engine/index/name_table.h"

#include <functional>
#include <stdexcept>

namespace qv {
namespace {

size_t hash_of(std::string_view name) { return std::hash<std::string_view>()(name); }

}  // namespace

NameTable::NameTable() : slots_(1024, 0) { starts_.push_back(0); }

uint32_t NameTable::intern(std::string_view name) {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash_of(name) & mask;; at = (at + 1) & mask) {
    const uint32_t slot = slots_[at];
    if (slot == 0) break;
    if ((*this)[slot - 1] == name) return slot - 1;
  }
  // Offsets are 32-bit; throwing here leaves the table unchanged.
  if (text_.size() + name.size() + 1 > UINT32_MAX) throw std::length_error("too many names for the index");
  const uint32_t id = size();
  text_.append(name.data(), name.size());
  text_.push_back('\0');
  starts_.push_back(static_cast<uint32_t>(text_.size()));
  // At least half the slots stay free, so probing always ends. With 1024 slots, id 512 gives 1026
  // and doubles them; grow also places the new name, already counted by size().
  if (2 * (static_cast<size_t>(id) + 1) > slots_.size()) {
    grow();
  } else {
    for (size_t at = hash_of(name) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        slots_[at] = id + 1;
        break;
      }
    }
  }
  return id;
}

void NameTable::grow() {
  std::vector<uint32_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t id = 0; id < size(); ++id) {
    size_t at = hash_of((*this)[id]) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    // Names are distinct, so the first free slot will do without comparing.
    slots[at] = id + 1;
  }
  slots_ = std::move(slots);
}

void NameTable::stop_adding() {
  std::vector<uint32_t>().swap(slots_);
  text_.shrink_to_fit();
  starts_.shrink_to_fit();
}

}  // namespace qv
