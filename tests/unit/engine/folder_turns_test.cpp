#include "engine/backup/folder_turns.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/common/eventually.h"

namespace qv {
namespace {

TEST(FolderTurns, OnlyFoldersThatDifferAtMostInCaseTakeTurns) {
  const FolderTurns turns({"Documents/Data", "Documents/Other", "Documents/data", "Documents/DATA/x", "Documents/Ünï",
                           "Documents/üNÏ"});
  EXPECT_FALSE(turns.take(1).owns_lock());
  EXPECT_FALSE(turns.take(3).owns_lock());

  auto first = turns.take(0);
  ASSERT_TRUE(first.owns_lock());
  std::atomic<bool> other_copied = false, same_copied = false, accented_copied = false;
  std::thread same([&] {
    auto turn = turns.take(2);
    same_copied = true;
  });
  std::thread accented([&] {
    auto turn = turns.take(5);  // its own turn, shared with "Ünï" only
    accented_copied = true;
  });
  std::thread other([&] {
    auto turn = turns.take(1);
    other_copied = true;
  });
  EXPECT_TRUE(test::eventually([&] { return other_copied && accented_copied; }));
  EXPECT_FALSE(same_copied);  // still waiting for "Data" to finish
  first.unlock();
  EXPECT_TRUE(test::eventually([&] { return same_copied.load(); }));
  for (auto* thread : {&same, &accented, &other}) thread->join();
}

// Two folders share a turn exactly when some drive that ignores case may take them for one: exFAT
// upper-cases both sigmas to one letter, APFS and HFS+ ignore how an accent is composed.
TEST(FolderTurns, NamesADriveMayTakeForOneShareATurn) {
  struct Pair {
    const char* a;
    const char* b;
    bool shared;
  };
  const Pair pairs[] = {
      {"Documents/data-\u03c2", "Documents/data-\u03c3", true},  // final and middle sigma
      {"Documents/Caf\u00e9", "Documents/Cafe\u0301", true},     // composed and decomposed
      {"Documents/STRASSE", "Documents/stra\u00dfe", true},
      {"Documents/data-a", "Documents/data-b", false},
      {"Documents/data/x", "Documents/data", false},
  };
  for (const Pair& pair : pairs) {
    const FolderTurns turns({pair.a, pair.b});
    EXPECT_EQ(turns.take(0).owns_lock(), pair.shared) << pair.a << " and " << pair.b;
    EXPECT_EQ(turns.take(1).owns_lock(), pair.shared) << pair.a << " and " << pair.b;
  }
}

}  // namespace
}  // namespace qv
