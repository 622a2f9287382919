#pragma once
// Measuring two sides in pairs for the benchmarks: the order flips each round, so neither side
// always runs on the caches or the load the other left, and the medians are compared.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace qv::test {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `a` then `b` in even rounds, `b` then `a` in odd ones.
inline void run_pair(size_t round, const std::function<void()>& a, const std::function<void()>& b) {
  (round % 2 == 0 ? a : b)();
  (round % 2 == 0 ? b : a)();
}

}  // namespace qv::test
