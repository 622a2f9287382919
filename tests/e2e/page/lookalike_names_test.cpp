// The real program backing up onto a real drive that keeps lookalike names apart: exFAT through
// FUSE (which folds case only) and tmpfs (which folds nothing) both hold "report2.txt" and
// "report².txt" as two files. Deleted on the computer, "report2.txt" is gone from the latest
// backup and kept among the older copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "fakes/engine/exfat_mount.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

enum class Drive { exfat, tmpfs };
void PrintTo(Drive drive, std::ostream* out) { *out << (drive == Drive::exfat ? "exFAT" : "tmpfs"); }

class PageLookalikeNames : public testing::TestWithParam<Drive> {
 protected:
  PageWorld world;
};

TEST_P(PageLookalikeNames, AFileDeletedBesideItsLookalikeIsNoLongerInTheLatestBackup) {
  const fs::path stick = world.drive().parent_path() / "Stick";
  std::unique_ptr<test::ExfatMount> exfat;
  std::unique_ptr<test::SmallMount> tmpfs;
  // Room for the 512 MiB a backup keeps free.
  if (GetParam() == Drive::exfat) {
    exfat = std::make_unique<test::ExfatMount>(world.drive().parent_path().parent_path() / "stick.img", stick, 700 << 20);
    if (!exfat->mounted()) GTEST_SKIP() << exfat->why_not();
  } else {
    tmpfs = std::make_unique<test::SmallMount>(stick, "700m");
    if (!tmpfs->mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  }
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
  test::keep_backup_in(page, stick, PageWorld::kBackupFolder);
  test::run_backup_from_home(page);
  for (const auto& [deleted, kept] : pairs) fs::remove(world.documents() / deleted);
  test::run_backup_from_home(page);

  EXPECT_EQ(page.js("return (await QvShell.invoke('find_files', { query: 'report' })).files"
                    ".map((f) => [f.name, f.in_latest]).sort()"),
            ordered_json::parse(R"([["report2.txt", false], ["report².txt", true]])"));
  if (exfat) {
    ASSERT_TRUE(exfat->mount_again());  // what the drive itself holds
  }
  const fs::path backup = stick / PageWorld::kBackupFolder;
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

INSTANTIATE_TEST_SUITE_P(Drives, PageLookalikeNames, testing::Values(Drive::exfat, Drive::tmpfs),
                         [](const testing::TestParamInfo<Drive>& info) {
                           return info.param == Drive::exfat ? std::string("ExfatThroughFuse") : std::string("Tmpfs");
                         });

}  // namespace
}  // namespace qv
