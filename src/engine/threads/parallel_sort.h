#pragma once
// Sorting a large list on a few threads: parts sorted at once, then merged as they are read.
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace qv {

// Sorts `items` by `less` in up to `parts` runs, each on a thread of its own, and hands every item
// to `take` in the order of `less`, merging the runs as it goes: no second list of the items is
// made. For a strict total order the items come in the order std::sort would give them.
template <typename T, typename Less, typename Take>
void sort_in_parallel_and_take(std::vector<T>& items, Less less, size_t parts, Take&& take) {
  constexpr size_t kLeastPart = 1 << 16;  // smaller parts are not worth a thread
  parts = std::max<size_t>(1, std::min(parts, items.size() / kLeastPart));
  std::vector<size_t> next, end;  // per run: its next item to take, and its end
  for (size_t part = 0; part < parts; ++part) {
    next.push_back(items.size() * part / parts);
    end.push_back(items.size() * (part + 1) / parts);
  }
  const auto at = [&](size_t bound) { return items.begin() + static_cast<std::ptrdiff_t>(bound); };
  {
    std::vector<std::jthread> sorting;
    for (size_t part = 1; part < parts; ++part)
      sorting.emplace_back([&, part] { std::sort(at(next[part]), at(end[part]), less); });
    std::sort(at(next[0]), at(end[0]), less);
  }
  for (;;) {
    size_t least = parts;
    for (size_t part = 0; part < parts; ++part) {
      if (next[part] < end[part] && (least == parts || less(items[next[part]], items[next[least]]))) least = part;
    }
    if (least == parts) return;
    take(items[next[least]++]);
  }
}

}  // namespace qv
