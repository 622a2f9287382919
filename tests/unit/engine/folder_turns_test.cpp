#include "engine/backup/folder_turns.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Turns = std::vector<std::vector<size_t>>;

// Folders that differ at most in case copy in one task, in the scan's order; every other folder
// copies in a task of its own; the tasks keep the order of their first folder.
TEST(FolderTurns, OnlyFoldersThatDifferAtMostInCaseTakeTurns) {
  EXPECT_EQ(folder_turns({"Documents/Data", "Documents/Other", "Documents/data", "Documents/DATA/x", "Documents/Ünï",
                          "Documents/üNÏ"}),
            (Turns{{0, 2}, {1}, {3}, {4, 5}}));
  EXPECT_EQ(folder_turns({}), Turns{});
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
    const Turns expected = pair.shared ? Turns{{0, 1}} : Turns{{0}, {1}};
    EXPECT_EQ(folder_turns({pair.a, pair.b}), expected) << pair.a << " and " << pair.b;
  }
}

}  // namespace
}  // namespace qv
