/*
 * Checks walk_folder_timed against folders built on disk by a ReportComputer. One test pins which
 * files count towards the totals, the other where a walk ends when its time runs out. The deadline
 * and the walk use the same FakeReportClock, so time passes only as the test sets it.
 */
#include <gtest/gtest.h>

#include "fakes/report/fake_report_clock.h"
#include "fakes/report/report_computer.h"
#include "report/folder_walk.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FolderWalk, CountsFilesBytesNewestAndOnlineOnes) {
  test::ReportComputer pc;
  test::FakeReportClock clock;
  pc.file("Documents/a.txt", 100, 1000);
  pc.file("Documents/deep/er/b.PST", 200, 3000);
  pc.file("Documents/online-c.pst", 50, 2000);
  pc.file("Documents/.DS_Store", 7, 9000);            // junk file
  pc.file("Documents/~$draft.docx", 7, 9000);         // junk file
  pc.file("Documents/.Trash/old.txt", 7, 9000);       // inside a junk folder
  pc.file("Documents/x.quorvale-copy", 7, 9000);      // a temporary copy
  pc.file("Elsewhere/linked.txt", 7, 9000);
  fs::create_symlink(pc.home() / "Elsewhere", pc.home() / "Documents/link-to-folder");
  fs::create_symlink(pc.home() / "Elsewhere/linked.txt", pc.home() / "Documents/link-to-file");

  // Three files count: 100 + 200 + 50 = 350 bytes, the newest dated 3000. Each file to be skipped
  // has 7 bytes and the date 9000, so one counted by mistake would show in both the bytes and the
  // newest time.
  FolderTotals all = walk_folder_timed(pc.home() / "Documents", std::nullopt, clock.monotonic() + 20s, clock);
  EXPECT_FALSE(all.missing);
  EXPECT_EQ(all.files, 3u);
  EXPECT_EQ(all.bytes, 350u);
  EXPECT_EQ(all.newest, 3000);
  EXPECT_EQ(all.online_files, 1u);
  EXPECT_EQ(all.online_bytes, 50u);

  // The filter is given in lower case and without a dot, yet b.PST matches too: 200 + 50 = 250
  // bytes.
  FolderTotals mail = walk_folder_timed(pc.home() / "Documents", "pst", clock.monotonic() + 20s, clock);
  EXPECT_EQ(mail.files, 2u);
  EXPECT_EQ(mail.bytes, 250u);

  FolderTotals gone = walk_folder_timed(pc.home() / "Nowhere", std::nullopt, clock.monotonic() + 20s, clock);
  EXPECT_TRUE(gone.missing);
  EXPECT_EQ(gone.files, 0u);
}

TEST(FolderWalk, StopsAtTheDeadlineWithTheTotalsSoFar) {
  test::ReportComputer pc;
  test::FakeReportClock clock;
  for (int i = 0; i < 30; ++i) pc.file("Big/folder " + std::to_string(i) + "/f.txt", 10);
  // From here a look at the clock moves it on by a second, so the deadline falls after a fixed
  // number of folders.
  clock.set_step(1s);
  // The deadline is tested before each folder: the start folder and 19 of the 30 are read.
  auto deadline = clock.monotonic() + 20s;
  FolderTotals totals = walk_folder_timed(pc.home() / "Big", std::nullopt, deadline, clock);
  EXPECT_EQ(totals.files, 19u);
  EXPECT_EQ(totals.bytes, 190u);
  EXPECT_FALSE(totals.missing);

  // Already past: nothing is read, but the folder is not missing.
  FolderTotals late = walk_folder_timed(pc.home() / "Big", std::nullopt, clock.monotonic() - 1s, clock);
  EXPECT_EQ(late.files, 0u);
  EXPECT_FALSE(late.missing);
}

}  // namespace
}  // namespace qv
