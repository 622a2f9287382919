#include "engine/index/name_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/index/mapped_array.h"

namespace qv {
namespace {

// Far more names than the first mapping holds, so the table grows (and moves) many times.
TEST(NameTable, KeepsEveryNameOnceThroughGrowthAndAfterAddingStops) {
  NameTable names;
  std::vector<std::string> added;
  for (int i = 0; i < 200000; ++i) added.push_back("IMG_" + std::to_string(i) + (i % 3 ? ".JPG" : ""));
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(names.intern(added[i]), i);
  EXPECT_EQ(names.intern(""), added.size());
  EXPECT_EQ(names.intern(added[12345]), 12345u);  // a name met again keeps its id
  EXPECT_EQ(names.size(), added.size() + 1);
  names.stop_adding();
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(names[static_cast<uint32_t>(i)], added[i]);
  EXPECT_EQ(names[static_cast<uint32_t>(added.size())], "");
  // The finder's view: every name followed by a NUL, the name `id` at start(id).
  EXPECT_EQ(names.text().substr(names.start(7), added[7].size() + 1), added[7] + '\0');
  EXPECT_EQ(names.text().size(), names.start(names.size()));
}

TEST(MappedArray, AppendsFromItselfWhileGrowingAndMovesAsAWhole) {
  MappedArray<char> text;
  const std::string seed = "abc";
  text.append(seed.data(), seed.size());
  // Each round appends the whole array to itself, so the source moves when the array grows.
  for (int round = 0; round < 18; ++round) text.append(text.data(), text.size());
  ASSERT_EQ(text.size(), seed.size() << 18);
  for (size_t at = 0; at < text.size(); ++at) ASSERT_EQ(text[at], seed[at % 3]) << at;
  text.shrink_to_fit();
  EXPECT_EQ(text[text.size() - 1], 'c');

  MappedArray<char> moved = std::move(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(moved.size(), seed.size() << 18);
  moved.push_back('d');
  EXPECT_EQ(moved[moved.size() - 1], 'd');
}

}  // namespace
}  // namespace qv
