// The real program backing up onto a real drive that keeps lookalike names apart: exFAT through
// FUSE (which folds case only) and tmpfs (which folds nothing) both hold "report2.txt" and
// "report².txt" as two files. Deleted on the computer, "report2.txt" is gone from the latest
// backup and kept among the older copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/stick.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;
using test::Stick;
using test::DriveKind;

class PageLookalikeNames : public testing::TestWithParam<DriveKind> {
 protected:
  PageWorld world;
};

TEST_P(PageLookalikeNames, AFileDeletedBesideItsLookalikeIsNoLongerInTheLatestBackup) {
  Stick stick(world, GetParam(), 700);  // room for the 512 MiB a backup keeps free
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  const std::pair<std::string, std::string> pairs[] = {{"report2.txt", "report\u00b2.txt"},
                                                       {"final.txt", "\ufb01nal.txt"},
                                                       {"strasse.txt", "stra\u00dfe.txt"},
                                                       {"Apple.txt", "\uff21pple.txt"},
                                                       {"x-\u00c5.txt", "x-\u212b.txt"}};
  for (const auto& [deleted, kept] : pairs) {
    test::write_test_file(world.documents() / deleted, "the file " + deleted);
    test::write_test_file(world.documents() / kept, "the file " + kept);
  }
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  test::run_backup_from_home(page);
  for (const auto& [deleted, kept] : pairs) fs::remove(world.documents() / deleted);
  test::run_backup_from_home(page);

  EXPECT_EQ(page.js("return (await QvShell.invoke('find_files', { query: 'report' })).files"
                    ".map((f) => [f.name, f.in_latest]).sort()"),
            ordered_json::parse(R"([["report2.txt", false], ["report².txt", true]])"));
  ASSERT_TRUE(stick.read_from_the_drive());
  const fs::path backup = stick.backup();
  for (const auto& [deleted, kept] : pairs) {
    EXPECT_FALSE(fs::exists(backup / "Documents" / deleted)) << deleted;
    EXPECT_EQ(test::read_test_file(backup / "Documents" / kept), "the file " + kept);
  }
  std::set<std::string> older;  // the names in the older copies
  for (const std::string& rel : test::copies_below(backup))
    if (rel.starts_with("Older copies/")) older.insert(fs::path(rel).filename().string());
  for (const auto& [deleted, kept] : pairs) EXPECT_TRUE(older.count(deleted)) << deleted << " is not among the older copies";
  EXPECT_EQ(page.faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, PageLookalikeNames, testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                         test::drive_kind_name);

}  // namespace
}  // namespace qv
