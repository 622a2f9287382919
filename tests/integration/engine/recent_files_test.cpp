// What a backup keeps as the newest files it copied (recent.json), on the drives a backup goes to:
// a drive that keeps the copies' times (tmpfs) and one that may not (exFAT through FUSE).
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/history.h"
#include "backup_fixture.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/small_mount.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class RecentFiles : public BackupFixture {
 protected:
  // 600 files last changed in March 2020 straight in the source, then the three changed today in a
  // folder inside it, whose files are copied after them: the three are kept, newest first.
  void back_up_and_expect_todays_files_first() {
    constexpr int64_t kMarch2020 = 1583020800;
    for (int i = 0; i < 600; ++i) {
      const fs::path old = src("scan " + std::to_string(1000 + i) + ".pdf");
      write_test_file(old, "page " + std::to_string(i));
      const struct timespec times[2] = {{kMarch2020 + i, 0}, {kMarch2020 + i, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    }
    const std::vector<std::string> today = {"Today/budget.xlsx", "Today/letter.docx", "Today/notes.txt"};
    for (const std::string& rel : today) write_test_file(src(rel), rel);
    ASSERT_EQ(backup().error, std::nullopt);

    const Recent recent = load_recent();
    ASSERT_EQ(recent.copied.size(), max_recent_copied);
    std::vector<std::string> newest(recent.copied.begin(), recent.copied.begin() + 3);
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(newest, (std::vector<std::string>{"Documents/Today/budget.xlsx", "Documents/Today/letter.docx",
                                                "Documents/Today/notes.txt"}));
    EXPECT_EQ(recent.copied[3], "Documents/scan 1599.pdf");
  }
};

TEST_F(RecentFiles, TheNewestAreKeptOnADriveThatKeepsTimes) {
  SmallMount drive(drive_, "64m");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  back_up_and_expect_todays_files_first();
}

TEST_F(RecentFiles, TheNewestAreKeptOnAnExfatDrive) {
  FuseStick stick(dir_ / "stick.img", drive_, 64 << 20);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  back_up_and_expect_todays_files_first();
}

}  // namespace
}  // namespace qv::test
