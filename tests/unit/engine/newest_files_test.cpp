/*
 * Checks that NewestFiles keeps a fixed number of the newest paths offered to it and returns them
 * newest first, with equal times decided by the path that sorts first. The expected lists do not
 * depend on the order of the offers, which is what lets four threads share one object and still be
 * compared with a single-threaded run.
 */
#include "engine/backup/newest_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace qv {
namespace {

using Rels = std::vector<std::string>;

std::string rel_of(size_t i) {
  std::string number = std::to_string(i);
  // Pads to four digits so that names sort as their indexes do up to 9999, 7 giving "f0007"; the
  // size check keeps the unsigned subtraction from wrapping for longer numbers.
  return "f" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
}

// Files "f0000" ... with the times given, offered in the order given.
Rels newest_of(size_t keep, const std::vector<int64_t>& seconds) {
  NewestFiles newest(keep);
  for (size_t i = 0; i < seconds.size(); ++i) newest.offer(rel_of(i), {seconds[i], 0});
  return newest.newest_first();
}

TEST(NewestFiles, KeepsTheNewestWhateverTheOrderTheyCome) {
  struct Case {
    const char* what;
    size_t keep;
    std::vector<int64_t> seconds;
    Rels newest;
  };
  const Case cases[] = {
      {"fewer than kept", 3, {5, 9}, {"f0001", "f0000"}},
      {"the newest come last", 2, {1, 2, 3, 4}, {"f0003", "f0002"}},
      {"the newest come first", 2, {4, 3, 2, 1}, {"f0000", "f0001"}},
      {"one new among old ones", 1, {1, 1, 7, 1}, {"f0002"}},
      {"as new: the rel that sorts first", 2, {5, 5, 5}, {"f0000", "f0001"}},
      {"before 1970 and far ahead", 2, {-86400, 253402300799, 0}, {"f0001", "f0002"}},
      {"nothing kept", 0, {1, 2}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(newest_of(c.keep, c.seconds), c.newest) << c.what;

  NewestFiles by_nanoseconds(1);
  by_nanoseconds.offer("b", {10, 500});
  by_nanoseconds.offer("a", {10, 499});
  EXPECT_EQ(by_nanoseconds.newest_first(), Rels{"b"});
}

// Several copying threads at once keep what one thread would.
TEST(NewestFiles, ThreadsOfferingAtOnceKeepWhatOneThreadWould) {
  std::vector<int64_t> seconds(20000);
  std::mt19937 random(7);
  for (auto& s : seconds) s = static_cast<int64_t>(random() % 5000);
  // 20000 files share 5000 possible times, about four to each, so the cut at 500 can fall among
  // equal times; the two runs agree only if ties are settled by path, not by arrival.
  const Rels alone = newest_of(500, seconds);
  ASSERT_EQ(alone.size(), 500u);

  NewestFiles shared(500);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread t offers t, t + 4, t + 8 and so on, so each file is offered exactly once.
      for (size_t i = t; i < seconds.size(); i += 4) shared.offer(rel_of(i), {seconds[i], 0});
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.newest_first(), alone);
}

}  // namespace
}  // namespace qv
