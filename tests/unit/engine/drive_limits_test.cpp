#include <gtest/gtest.h>

#include "engine/copy/drive_limits.h"

namespace qv {
namespace {

// A refused folder is told with the files it holds; an empty one only as a folder.
TEST(RefusedNameNote, AFolderIsToldWithTheFilesInIt) {
  const std::string cannot = " not backed up: the drive Stick can't hold \":\" in a name. Rename the folder to back it up.";
  const struct {
    uint64_t files;
    std::string told;
  } cases[] = {
      {0, "The folder /h/Notes: 2024 was" + cannot},
      {1, "The folder /h/Notes: 2024 and the file in it were" + cannot},
      {63, "The folder /h/Notes: 2024 and the 63 files in it were" + cannot},
  };
  for (const auto& c : cases) EXPECT_EQ(refused_name_note("/h/Notes: 2024", ':', true, c.files, "Stick"), c.told) << c.files;
  EXPECT_EQ(refused_name_note("/h/Meeting 10:30.txt", ':', false, 1, "Stick"),
            "/h/Meeting 10:30.txt was not backed up: the drive Stick can't hold \":\" in a name. Rename it to back it up.");
}

}  // namespace
}  // namespace qv
