#include "engine/scan/drive_landing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A drive that keeps one number per entry lands a name on the entry of the same number: a hard
// link stands here for a spelling the drive takes for a listed name. A name the drive does not
// find lands nowhere, even beside an entry that looks just like it.
TEST(DriveLanding, ANameLandsOnTheEntryTheDriveFindsForIt) {
  test::TempFolder dir;
  test::write_test_file(dir / "Report.txt", "same");
  test::write_test_file(dir / "report\u00b2.txt", "same");
  fs::create_directory(dir / "Taxes");
  fs::create_hard_link(dir / "Report.txt", dir / "spelled otherwise");
  DriveLanding drive;
  drive.add(dir / "report\u00b2.txt");
  drive.add(dir / "Taxes");
  drive.add(dir / "Report.txt");
  EXPECT_EQ(drive.landing(dir / "spelled otherwise"), std::vector<size_t>{2});
  EXPECT_EQ(drive.landing(dir / "report2.txt"), std::vector<size_t>{});
  EXPECT_EQ(drive.landing(dir / "Taxes"), std::vector<size_t>{1});
}

}  // namespace
}  // namespace qv
