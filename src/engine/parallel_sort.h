#pragma once
// Sorting a large list on a few threads: parts sorted at once, then merged in pairs.
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace qv {

// Sorts `items` by `less` as std::sort does (for a strict total order, the same result).
template <typename T, typename Less>
void sort_in_parallel(std::vector<T>& items, Less less, size_t parts) {
  constexpr size_t kLeastPart = 1 << 16;  // smaller parts are not worth a thread
  parts = std::max<size_t>(1, std::min(parts, items.size() / kLeastPart));
  std::vector<size_t> bounds;
  for (size_t part = 0; part <= parts; ++part) bounds.push_back(items.size() * part / parts);
  const auto at = [&](size_t bound) { return items.begin() + static_cast<std::ptrdiff_t>(bound); };
  {
    std::vector<std::jthread> sorting;
    for (size_t part = 1; part < parts; ++part)
      sorting.emplace_back([&, part] { std::sort(at(bounds[part]), at(bounds[part + 1]), less); });
    std::sort(at(bounds[0]), at(bounds[1]), less);
  }
  // Merge neighbouring runs until one is left.
  for (size_t width = 1; width < parts; width *= 2) {
    std::vector<std::jthread> merging;
    for (size_t first = 0; first + width < parts; first += 2 * width) {
      const size_t middle = bounds[first + width], last = bounds[std::min(first + 2 * width, parts)];
      merging.emplace_back([&, first, middle, last] { std::inplace_merge(at(bounds[first]), at(middle), at(last), less); });
    }
  }
}

}  // namespace qv
