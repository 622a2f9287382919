#pragma once
// The stored form of the copies found equal (equal_copies.h): a line of text per copy, ended by a
// line with their number and the SHA-256 of all that comes before it, so a file cut short or
// damaged anywhere is never trusted. Read with bounds: a file past them is not read at all.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/copy/equal_copies.h"

namespace qv {

inline constexpr size_t kMostEqualCopiesBytes = size_t{256} << 20;
inline constexpr size_t kMostEqualCopies = 1'000'000;

// The text of the entries, in the order given; past kMostEqualCopies the rest are left out (they
// are compared by their bytes again).
std::string equal_copies_text(const std::vector<EqualCopy>& entries);

// The entries of a text the program wrote, or nothing when it is not one, whole and unchanged:
// the written form of what is read is that same text.
std::optional<std::vector<EqualCopy>> read_equal_copies_text(std::string_view text);

}  // namespace qv
