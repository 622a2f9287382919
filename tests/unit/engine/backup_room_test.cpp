#include "engine/backup/backup_room.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr uint64_t kKept = 536'870'912;

// The room rule at its edges: what is copied and the room kept free, against the free space and
// the older copies the backup may delete.
TEST(BackupRoom, FitsOnlyWithTheRoomKeptFree) {
  struct Case {
    uint64_t to_copy, free, older_copies;
    BackupRoom verdict;
    uint64_t spare;
  };
  const Case cases[] = {
      {0, kKept, 0, BackupRoom::fits, 0},
      {0, kKept - 1, 0, BackupRoom::too_small, 0},
      {800'000'000, 1'258'000'000, 0, BackupRoom::too_small, 0},  // "fits with 458 MB to spare" by the copy alone
      {800'000'000, 800'000'000 + kKept + 5, 0, BackupRoom::fits, 5},
      {1'000, kKept, 1'000, BackupRoom::fits_once_older_copies_go, 0},
      {1'000, kKept, 999, BackupRoom::too_small, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to_copy << " to copy, " << c.free << " free, " << c.older_copies << " older");
    EXPECT_EQ(backup_room(c.to_copy, c.free, c.older_copies), c.verdict);
    EXPECT_EQ(backup_room_to_spare(c.to_copy, c.free), c.spare);
  }
  EXPECT_EQ(backup_room_shortfall(800'000'000, 1'258'000'000),
            "It needs about 79 MB more: 800 MB to copy and 537 MB kept free, while the drive has 1.3 GB free.");
}

}  // namespace
}  // namespace qv
