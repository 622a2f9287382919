// The real program backing up names that the drive may take for one, on exFAT through FUSE (it
// ignores case, as most USB sticks do) and on tmpfs (it keeps every spelling apart).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fakes/common/temp_folder.h"
#include "fakes/engine/mounted_drive.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::DriveKind;
using test::PageWorld;

class PageDriveNames : public testing::TestWithParam<DriveKind> {
 protected:
  void SetUp() override {
    drive_ = std::make_unique<test::MountedDrive>(GetParam(), stick_, 700 << 20);  // room for the 512 MiB kept free
    if (!drive_->mounted()) GTEST_SKIP() << drive_->why_not();
    world_.write_settings({{"freq", "manual"}});
    app_ = std::make_unique<test::AppUnderTest>(world_.env());
    page_ = std::make_unique<test::PageDriver>(*app_);
    test::keep_backup_in(*page_, stick_, PageWorld::kBackupFolder);
  }

  ordered_json backup() { return test::backup_from_home(*page_); }

  static int copied(const ordered_json& run) { return run["files_new"].get<int>() + run["files_changed"].get<int>(); }

  PageWorld world_;
  const fs::path documents_ = world_.documents();
  const fs::path stick_ = world_.drive().parent_path() / "Stick";
  const fs::path backup_ = stick_ / PageWorld::kBackupFolder;
  std::unique_ptr<test::MountedDrive> drive_;
  std::unique_ptr<test::AppUnderTest> app_;
  std::unique_ptr<test::PageDriver> page_;
};

// "Report.txt" and "report.txt", and "a.jpg" in the folders "Photos" and "photos": exFAT keeps only
// one of each, the first by name and the same one at every backup, and the run names the other;
// with nothing changed, nothing is copied and nothing moves into "Older copies". tmpfs keeps them
// apart, and every file is backed up.
TEST_P(PageDriveNames, TheDriveKeepsTheSameOneOfTwoNamesAndTellsOfTheOther) {
  test::write_test_file(documents_ / "Report.txt", "the report");
  test::write_test_file(documents_ / "report.txt", "another report, longer");
  test::write_test_file(documents_ / "Photos/a.jpg", "photo A");
  test::write_test_file(documents_ / "photos/a.jpg", "another photo a");
  test::write_test_file(documents_ / "photos/b.jpg", "photo b");
  test::date_back_below(documents_);
  const bool one = drive_->ignores_case();
  const ordered_json told =
      one ? ordered_json{(documents_ / "report.txt").string() +
                             " was not backed up: the drive Stick keeps only one of report.txt and Report.txt.",
                         (documents_ / "photos/a.jpg").string() +
                             " was not backed up: the drive Stick keeps only one of photos/a.jpg and Photos/a.jpg."}
          : ordered_json::array();
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("backup " + std::to_string(run));
    const ordered_json last = backup();
    EXPECT_EQ(last["problems"], told);
    EXPECT_EQ(copied(last), run > 1 ? 0 : one ? 3 : 5);
  }

  ASSERT_TRUE(drive_->read_from_the_drive());
  std::vector<std::pair<std::string, std::string>> kept = {  // copy, source
      {"Photos/a.jpg", "Photos/a.jpg"}, {"Photos/b.jpg", "photos/b.jpg"}, {"Report.txt", "Report.txt"}};
  if (!one)
    kept = {{"Photos/a.jpg", "Photos/a.jpg"}, {"Report.txt", "Report.txt"}, {"photos/a.jpg", "photos/a.jpg"},
            {"photos/b.jpg", "photos/b.jpg"}, {"report.txt", "report.txt"}};
  std::vector<std::string> expected;
  for (const auto& [copy, source] : kept) {
    expected.push_back("Documents/" + copy);
    EXPECT_EQ(test::read_test_file(backup_ / "Documents" / copy), test::read_test_file(documents_ / source)) << copy;
  }
  EXPECT_EQ(test::copies_below(backup_), expected) << "nothing is in Older copies";
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// IMG_0001.JPG and IMG_0002.JPG in "Camera" renamed img_0001.jpg and img_0002.jpg, and
// "Trip/Map.PNG" renamed "trip/map.png": exFAT takes each new name for the old one, so the copies
// take the new spelling, with nothing copied and nothing moved into "Older copies"; on tmpfs the new
// names are new copies and the old ones older copies. On both, the backup then holds the same bytes
// under the new spelling, and the next backup finds everything unchanged.
TEST_P(PageDriveNames, ACaseOnlyRenameLeavesTheSameBytesUnderTheNewSpelling) {
  const std::vector<std::pair<std::string, std::string>> renamed = {{"Camera/IMG_0001.JPG", "Camera/img_0001.jpg"},
                                                                    {"Camera/IMG_0002.JPG", "Camera/img_0002.jpg"},
                                                                    {"Trip/Map.PNG", "trip/map.png"}};
  for (const auto& [before, after] : renamed) test::write_test_file(documents_ / before, "the bytes of " + before);
  test::date_back_below(documents_);
  backup();
  fs::rename(documents_ / "Trip", documents_ / "trip");
  fs::rename(documents_ / "trip/Map.PNG", documents_ / "trip/map.png");
  fs::rename(documents_ / "Camera/IMG_0001.JPG", documents_ / "Camera/img_0001.jpg");
  fs::rename(documents_ / "Camera/IMG_0002.JPG", documents_ / "Camera/img_0002.jpg");
  const bool one = drive_->ignores_case();
  ordered_json run = backup();
  EXPECT_EQ(run["problems"], ordered_json::array());
  EXPECT_EQ(copied(run), one ? 0 : 3) << "what the drive takes for a copy is not copied";
  run = backup();
  EXPECT_EQ(run["problems"], ordered_json::array());
  EXPECT_EQ(copied(run), 0) << "the next backup finds everything unchanged";

  ASSERT_TRUE(drive_->read_from_the_drive());
  std::vector<std::string> current, expected;
  std::set<std::string> older;  // the names in the older copies
  for (const std::string& rel : test::copies_below(backup_)) {
    if (rel.starts_with("Older copies/")) older.insert(fs::path(rel).filename().string());
    else current.push_back(rel);
  }
  for (const auto& [before, after] : renamed) {
    expected.push_back("Documents/" + after);
    EXPECT_EQ(test::read_test_file(backup_ / "Documents" / after), "the bytes of " + before) << after;
  }
  EXPECT_EQ(current, expected);
  const std::set<std::string> moved = {"IMG_0001.JPG", "IMG_0002.JPG", "Map.PNG"};
  EXPECT_EQ(older, one ? std::set<std::string>() : moved);
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, PageDriveNames, testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                         test::drive_kind_name);

}  // namespace
}  // namespace qv
