#pragma once
// Finds the id that holds a pair of 32-bit numbers (a folder and a name) among ids the caller
// keeps: open addressing over the ids alone, so the pairs are not stored twice.
#include <cstdint>
#include <vector>

namespace qv {

inline uint64_t pair_key(uint32_t first, uint32_t second) { return (static_cast<uint64_t>(first) << 32) | second; }

class PairLookup {
 public:
  PairLookup() : slots_(1024, 0) {}

  // The id whose pair (as `key_of(id)` gives it) is `key`; when there is none, `new_id` is filed
  // under it and given back. `count` is the number of ids filed before this call.
  template <typename KeyOf>
  uint32_t find_or_add(uint64_t key, uint32_t new_id, uint32_t count, const KeyOf& key_of) {
    size_t mask = slots_.size() - 1;
    size_t at = spread(key) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      if (key_of(slots_[at] - 1) == key) return slots_[at] - 1;
    }
    if (2 * (static_cast<size_t>(count) + 1) > slots_.size()) {
      std::vector<uint32_t> slots(slots_.size() * 2, 0);
      mask = slots.size() - 1;
      for (uint32_t slot : slots_) {
        if (slot == 0) continue;
        size_t to = spread(key_of(slot - 1)) & mask;
        while (slots[to] != 0) to = (to + 1) & mask;
        slots[to] = slot;
      }
      slots_ = std::move(slots);
      at = spread(key) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
    }
    slots_[at] = new_id + 1;
    return new_id;
  }

 private:
  static uint64_t spread(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return key;
  }
  std::vector<uint32_t> slots_;  // id + 1, 0 for free
};

}  // namespace qv
