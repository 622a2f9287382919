/*
 * Checks two helpers that use several threads: one files records in the order they were added and
 * hands a failure back through finish(), the other sorts in parts and passes the items on in
 * order. Both are compared with what a single thread would give.
 */
#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/threads/filing_thread.h"
#include "engine/threads/parallel_sort.h"

namespace qv {
namespace {

// Holds a pointer, so the records land in the test's own vector, which must outlive the filing
// thread. A negative record stands for a failure.
struct Collect {
  std::vector<int>* filed;
  void operator()(int record) const {
    if (record < 0) throw std::runtime_error("cannot file");
    filed->push_back(record);
  }
};

TEST(FilingThread, FilesEveryRecordInOrderAndPassesOnAFailure) {
  std::vector<int> filed;
  {
    FilingThread<int, Collect> filing(Collect{&filed});
    for (int i = 0; i < 100'000; ++i) filing.add(i);  // many batches, some waiting while one is filed
    filing.finish();
  }
  ASSERT_EQ(filed.size(), 100'000u);
  EXPECT_TRUE(std::is_sorted(filed.begin(), filed.end()));

  filed.clear();
  FilingThread<int, Collect> failing(Collect{&filed});
  failing.add(-1);
  for (int i = 0; i < 100'000; ++i) failing.add(i);  // never blocks once the filing failed
  EXPECT_THROW(failing.finish(), std::runtime_error);
}

TEST(SortInParallel, SortsAsOneThreadDoes) {
  std::mt19937 random(5);
  for (size_t count : {size_t{0}, size_t{1000}, size_t{300'001}}) {
    std::vector<std::pair<int, size_t>> items;
    // The index as second value makes every pair distinct, so only one sorted order is right.
    // 300'001 items do not divide evenly by 3 or 4.
    for (size_t i = 0; i < count; ++i) items.emplace_back(static_cast<int>(random() % 50), i);  // many equal firsts
    std::vector<std::pair<int, size_t>> expected = items;
    std::sort(expected.begin(), expected.end());
    for (size_t parts : {size_t{1}, size_t{3}, size_t{4}}) {
      std::vector<std::pair<int, size_t>> runs = items, taken;
      sort_in_parallel_and_take(runs, std::less<>(), parts, [&](const auto& item) { taken.push_back(item); });
      EXPECT_EQ(taken, expected) << count << " in " << parts;
    }
  }
}

}  // namespace
}  // namespace qv
