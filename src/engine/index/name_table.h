#pragma once
// Names kept once each in one block of text, found again by their bytes: an index of a million
// files holds far fewer distinct names than files, and no string of its own per name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/mapped_array.h"

namespace qv {

class NameTable {
 public:
  NameTable();
  // The id of the name, added when it is new. Ids count up from 0 in the order names came.
  uint32_t intern(std::string_view name);
  std::string_view operator[](uint32_t id) const {
    return std::string_view(text_.data() + starts_[id], starts_[id + 1] - starts_[id] - 1);
  }
  uint32_t size() const { return static_cast<uint32_t>(starts_.size() - 1); }
  // Every name followed by a '\0', in id order; the name `id` starts at start(id).
  std::string_view text() const { return std::string_view(text_.data(), text_.size()); }
  uint32_t start(uint32_t id) const { return starts_[id]; }
  // Frees the lookup once no name will be added any more.
  void stop_adding();

 private:
  void grow();
  MappedArray<char> text_;
  MappedArray<uint32_t> starts_;  // one more than names: the end of the last
  std::vector<uint32_t> slots_;   // open addressing: id + 1, 0 for free
};

}  // namespace qv
