/*
 * Checks how dated folders under "Older copies" are read back as instants, and how a replaced copy
 * is moved into such a folder under a free name. Folder names carry local time, so the listing
 * tests fix the zone to New York, whose clock changes give one time that never occurs and one that
 * occurs twice.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "common/local_time.h"
#include "engine/copy/older_copies.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Sets TZ for the test and restores it.
class ZoneTest : public ::testing::Test {
 protected:
  // zone_ has set TZ by now, because members are initialised before SetUp runs; tzset makes the C
  // library take it up.
  void SetUp() override { ::tzset(); }
  void TearDown() override {
    // The former TZ must be back before tzset, or the library would keep New York for later tests.
    zone_.reset();
    ::tzset();
  }
  std::unique_ptr<test::ScopedEnv> zone_ = std::make_unique<test::ScopedEnv>("TZ", "America/New_York");
};

using OlderCopySets = ZoneTest;

TEST_F(OlderCopySets, ListsOnlyDatedSetsOldestFirst) {
  test::TempFolder dir;
  // 02.30 AM on 8 March 2026 is skipped by the clock change, 30 February is no date and 13 is no
  // twelve-hour hour, so these are not listed; 12.00 AM is midnight, hour 0.
  for (auto name : {"2026-12-15 09.05 PM", "notes.txt", "old stuff", "2026-03-08 02.30 AM", "2026-12-15 09.05 AM",
                    "2026-02-30 01.00 AM", "2026-12-15 13.05 PM", "2025-01-01 12.00 AM"})
    fs::create_directories(dir / "Older copies" / name);
  auto sets = list_older_copy_sets(dir.path());
  std::vector<std::string> names;
  for (const auto& set : sets) names.push_back(set.path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"2025-01-01 12.00 AM", "2026-12-15 09.05 AM", "2026-12-15 09.05 PM"}));
  EXPECT_EQ(sets[0].when, *from_local(2025, 1, 1, 0, 0));
  EXPECT_EQ(sets[2].when - sets[1].when, 12 * 3600);
}

TEST_F(OlderCopySets, RepeatedLocalTimeTakesTheEarlierInstant) {
  auto set = parse_set_name("/x/Older copies/2026-11-01 01.30 AM");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->when, 1793511000);  // 05:30 UTC, still daylight time
  EXPECT_FALSE(list_older_copy_sets("/no/such/folder").size());
}

TEST(MoveToOlderCopies, SecondReplacedCopyGetsACounter) {
  test::TempFolder dir;
  for (int round = 1; round <= 3; ++round) {
    test::write_test_file(dir / "Docs/report.pdf", "v" + std::to_string(round));
    ASSERT_EQ(move_to_older_copies(dir.path(), "Docs/report.pdf", "2026-12-15 09.05 PM"), 0);
  }
  fs::path set = dir / "Older copies/2026-12-15 09.05 PM/Docs";
  EXPECT_EQ(test::read_test_file(set / "report.pdf"), "v1");
  EXPECT_EQ(test::read_test_file(set / "report (2).pdf"), "v2");
  EXPECT_EQ(test::read_test_file(set / "report (3).pdf"), "v3");
  EXPECT_FALSE(fs::exists(dir / "Docs/report.pdf"));
  test::write_test_file(dir / ".bashrc", "a");
  ASSERT_EQ(move_to_older_copies(dir.path(), ".bashrc", "s"), 0);
  test::write_test_file(dir / ".bashrc", "b");
  ASSERT_EQ(move_to_older_copies(dir.path(), ".bashrc", "s"), 0);
  // A leading dot starts no extension, so the counter goes at the end of the whole name.
  EXPECT_TRUE(fs::exists(dir / "Older copies/s/.bashrc (2)"));
  EXPECT_EQ(move_to_older_copies(dir.path(), "gone.txt", "s"), ENOENT);
}

}  // namespace
}  // namespace qv
