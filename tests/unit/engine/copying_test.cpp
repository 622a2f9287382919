/*
 * Checks file copying end to end on real files in a temporary folder: bytes, modification times,
 * progress, error reports, pausing, stopping and temporary names. Tests that need to act in the
 * middle of a copy run it on a second thread and share a progress object with it. They set the
 * pause flag before the thread starts, wait until the first chunk shows in the byte count, act,
 * then clear the flag and join. While both threads run, the tests touch the progress only under
 * its mutex; after the join they read it without one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

#include <thread>

#include "common/text.h"
#include "engine/copy/copying.h"
#include "engine/copy/open_step.h"
#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(CopyFile, CopiesBytesAndTimeAndMovesProgress) {
  test::TempFolder dir;
  // The size is no multiple of the 1 MiB chunk, so the copy must also handle a short last chunk of
  // 17 bytes.
  std::string data(3 * 1024 * 1024 + 17, 'q');
  test::write_test_file(dir / "src.bin", data);
  // The odd 123 ms show that the part of the time below a second is carried over too.
  test::set_mtime_ms(dir / "src.bin", 1700000000123);
  auto progress = new_progress();
  CopyResult result = copy_file(dir / "src.bin", dir / "out.bin", progress);
  ASSERT_TRUE(result.ok()) << result.error_text();
  EXPECT_EQ(result.bytes, data.size());
  EXPECT_EQ(test::read_test_file(dir / "out.bin"), data);
  EXPECT_EQ(test::mtime_ms(dir / "out.bin"), 1700000000123);
  EXPECT_TRUE(result.time_kept);
  EXPECT_FALSE(result.source_changed);
  EXPECT_EQ(progress->value.done, data.size());
  EXPECT_GT(progress->value.moved_at, 0);
}

// A copy may not hold a source that changed after it was opened: the copy says so, and keeps the
// time the source had when it was opened.
TEST(CopyFile, TellsASourceThatChangedWhileItWasCopied) {
  test::TempFolder dir;
  test::write_test_file(dir / "big.bin", std::string(3 * 1024 * 1024, 'b'));
  test::set_mtime_ms(dir / "big.bin", 1700000000000);
  auto progress = new_progress();
  // Set before the thread exists, so the copy can't run through to its end before the test has
  // touched the source.
  progress->value.paused = true;
  CopyResult result;
  std::thread copier([&] { result = copy_file(dir / "big.bin", dir / "out.bin", progress); });
  ASSERT_TRUE(test::eventually([&] {  // the first chunk is written, then the copy waits
    std::lock_guard lock(progress->mutex);
    return progress->value.done > 0;
  }));
  // Only the time moves here; bytes and size stay as they were, so the change has to be noticed
  // from the file's status.
  test::set_mtime_ms(dir / "big.bin", 1700000005000);
  {
    std::lock_guard lock(progress->mutex);
    progress->value.paused = false;
  }
  copier.join();
  ASSERT_TRUE(result.ok()) << result.error_text();
  EXPECT_TRUE(result.source_changed);
  EXPECT_EQ(test::mtime_ms(dir / "out.bin"), 1700000000000);
}

// Builds a drive clock that keeps times in steps of the given number of nanoseconds: 1 stands for
// exact times, 2'000'000'000 for FAT's two seconds.
DriveClock keeps_times(int64_t step) {
  DriveClock drive;
  drive.times = DriveTimes::kept;
  drive.step = step;
  return drive;
}

// A source that changed while it was copied is copied again at once: the copy holds it as it is.
TEST(CopyUntilSettled, CopiesAgainASourceThatChangedWhileItWasCopied) {
  test::TempFolder dir;
  const fs::path big = dir / "big.bin";
  test::write_test_file(big, std::string(3 * 1024 * 1024, 'b'));
  test::set_mtime_ms(big, 1700000000000);
  auto progress = new_progress();
  progress->value.paused = true;
  CopyResult result;
  std::thread copier([&] {
    result = copy_until_settled(AT_FDCWD, big.c_str(), AT_FDCWD, (dir / "out.bin").c_str(), progress, nullptr,
                                keeps_times(1));
  });
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(progress->mutex);
    return progress->value.done > 0;
  }));
  // The size stays the same and only the first byte differs. That byte lies in the chunk already
  // copied, so the "C" can reach the copy only if copying starts over from the beginning.
  const std::string changed = "C" + std::string(3 * 1024 * 1024 - 1, 'b');
  test::write_test_file(big, changed);
  test::set_mtime_ms(big, 1700000005000);
  {
    std::lock_guard lock(progress->mutex);
    progress->value.paused = false;
  }
  copier.join();
  ASSERT_TRUE(result.ok()) << result.error_text();
  EXPECT_FALSE(result.source_changed);
  EXPECT_FALSE(result.copy_again);
  EXPECT_EQ(test::read_test_file(dir / "out.bin"), changed);
  EXPECT_EQ(test::mtime_ms(dir / "out.bin"), 1700000005000);
  // The count equals one file's size, not the sum of both passes: bytes of the abandoned pass are
  // not left in it.
  EXPECT_EQ(progress->value.done, changed.size());
}

// A save later in the step that holds the source's time leaves it with the time its copy keeps:
// a copy made while that step was open is marked.
TEST(OpenStep, ACopyMadeWithinItsSourcesStepIsTold) {
  // Second 1'700'000'010 is even, so a two-second step runs from there to second 12 and ends 1.7 s
  // after the save. Finishing 1.715 s after is 15 ms past the end and still counts as within; 1.75
  // s, 50 ms past, does not. With one-second steps the end comes 0.7 s after the save, so 0.75 s
  // is already outside.
  constexpr int64_t kMs = 1'000'000, kSaved = 1'700'000'010'300 * kMs;  // 0.3 s into a step of FAT's
  const struct {
    const char* what;
    DriveClock drive;
    int64_t finished;
    bool within;
  } cases[] = {
      {"FAT: 0.2 s after the save", keeps_times(2000 * kMs), kSaved + 200 * kMs, true},
      {"FAT: at the step's end", keeps_times(2000 * kMs), kSaved + 1699 * kMs, true},
      {"FAT: a stamp may lag the clock", keeps_times(2000 * kMs), kSaved + 1715 * kMs, true},
      {"FAT: the next step", keeps_times(2000 * kMs), kSaved + 1750 * kMs, false},
      {"FAT: long after", keeps_times(2000 * kMs), kSaved + 3600'000 * kMs, false},
      {"FAT: a source dated ahead", keeps_times(2000 * kMs), kSaved - 60'000 * kMs, false},
      {"exFAT: the next second", keeps_times(1000 * kMs), kSaved + 750 * kMs, false},
      {"exact: the same instant", keeps_times(1), kSaved + 5 * kMs, true},
      {"exact: 0.1 s after", keeps_times(1), kSaved + 100 * kMs, false},
      {"not measured: counted in FAT's step", DriveClock{}, kSaved + 1500 * kMs, true},
  };
  // Splits the nanoseconds into 1'700'000'010 s and 300'000'000 ns, as timespec wants them.
  const timespec saved{static_cast<time_t>(kSaved / 1'000'000'000), static_cast<long>(kSaved % 1'000'000'000)};
  for (const auto& c : cases) EXPECT_EQ(copied_within_its_step(saved, c.drive, c.finished), c.within) << c.what;
}

// Here the drive's step is fifty years, so this copy is made within its source's step, and one of
// a source from 1980, long before, is not.
TEST(CopyUntilSettled, MarksACopyMadeWithinItsSourcesStepOneStepEarly) {
  test::TempFolder dir;
  // In nanoseconds, about 1.58e18, which fits in 64 bits; the "ll" keeps the product from
  // overflowing int. Counted from 1970, the first such step ends at second 1'576'800'000, late in
  // 2019, so a file saved now falls in the second step and one from 1980 in the first.
  constexpr int64_t kFiftyYears = 50ll * 365 * 86400 * 1'000'000'000;
  const fs::path fresh = dir / "fresh.txt", old = dir / "old.txt";
  test::write_test_file(fresh, "just saved");
  test::write_test_file(old, "saved in 1980");
  test::set_mtime_ms(old, 315532800000);
  const int64_t saved = test::mtime_ms(fresh);
  auto progress = new_progress();
  const CopyResult marked = copy_until_settled(AT_FDCWD, fresh.c_str(), AT_FDCWD, (dir / "fresh copy").c_str(),
                                               progress, nullptr, keeps_times(kFiftyYears));
  ASSERT_TRUE(marked.ok()) << marked.error_text();
  EXPECT_TRUE(marked.copy_again);
  // The copy is dated a whole step before its source, so the two times differ even at the drive's
  // coarse step. The division turns nanoseconds into the milliseconds of the test helpers.
  EXPECT_EQ(test::mtime_ms(dir / "fresh copy"), saved - kFiftyYears / 1'000'000);
  const CopyResult kept = copy_until_settled(AT_FDCWD, old.c_str(), AT_FDCWD, (dir / "old copy").c_str(), progress,
                                             nullptr, keeps_times(kFiftyYears));
  ASSERT_TRUE(kept.ok()) << kept.error_text();
  EXPECT_FALSE(kept.copy_again);
  EXPECT_EQ(test::mtime_ms(dir / "old copy"), 315532800000);
}

// Both failures give ENOENT, so the error number alone can't tell a missing source from a missing
// destination folder; dest_side does.
TEST(CopyFile, TellsWhichSideFailed) {
  test::TempFolder dir;
  test::write_test_file(dir / "src.txt", "x");
  auto progress = new_progress();
  CopyResult missing = copy_file(dir / "nope.txt", dir / "out.txt", progress);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(missing.dest_side);
  CopyResult no_folder = copy_file(dir / "src.txt", dir / "no/such/out.txt", progress);
  EXPECT_EQ(no_folder.error, ENOENT);
  EXPECT_TRUE(no_folder.dest_side);
  EXPECT_NE(no_folder.error_text().find("(os error 2)"), std::string::npos);
}

// A plain blocking open of a pipe for reading waits until someone opens it for writing. Nobody
// does here, so a copy that opened it that way would hang the test instead of failing it.
TEST(CopyFile, RefusesAPipeWithoutWaitingForAWriter) {
  test::TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  CopyResult result = copy_file(dir / "pipe", dir / "out", new_progress());
  EXPECT_EQ(result.error, EINVAL);
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(CopyFile, WaitsWhilePausedBetweenChunks) {
  test::TempFolder dir;
  test::write_test_file(dir / "big.bin", std::string(3 * 1024 * 1024, 'b'));
  auto progress = new_progress();
  progress->value.paused = true;
  std::thread copier([&] { copy_file(dir / "big.bin", dir / "out.bin", progress); });
  // The first chunk is written, then the copy waits.
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard lock(progress->mutex);
    return progress->value.done > 0;
  }));
  // Long enough for a copy that ignored the pause to write the remaining 2 MiB, so finding exactly
  // one chunk afterwards means that it really waited.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  {
    // The lock is released at the end of this block, before the join: a copier waiting for the
    // mutex could otherwise never finish.
    std::lock_guard lock(progress->mutex);
    EXPECT_EQ(progress->value.done, 1024u * 1024u);
    progress->value.paused = false;
  }
  copier.join();
  EXPECT_EQ(progress->value.done, 3u * 1024u * 1024u);
}

TEST(CopyFile, AStopEndsTheCopyAfterTheCurrentChunk) {
  test::TempFolder dir;
  test::write_test_file(dir / "src.bin", std::string(3 * 1024 * 1024, 's'));
  // Already set when the copy starts, yet one full chunk is expected below: a stop is heeded after
  // a chunk, not before the first.
  const std::atomic<bool> stop = true;
  CopyResult result = copy_file_at(AT_FDCWD, (dir / "src.bin").c_str(), AT_FDCWD, (dir / "out.bin").c_str(),
                                   new_progress(), &stop);
  EXPECT_EQ(result.error, ECANCELED);
  // A stop counts as the destination's side, so this flag alone doesn't mean that the destination
  // failed; look at the error too.
  EXPECT_TRUE(result.dest_side);
  EXPECT_EQ(result.bytes, 1024u * 1024);
}

// A path that ends in a slash has an empty last component, so the name is added after the folder
// instead of taking its place.
TEST(TempCopyPath, ReplacesOrAppendsTheLastComponent) {
  EXPECT_EQ(temp_copy_path("/b/Docs/a.txt", "a.txt.quorvale-copy"), fs::path("/b/Docs/a.txt.quorvale-copy"));
  EXPECT_EQ(temp_copy_path("/b/Docs/", "x.part"), fs::path("/b/Docs/x.part"));
}

// The temporary name always fits the 255-byte limit of a name and keeps the suffix by which a
// leftover is known; long names are cut at a character boundary and told apart by a checksum.
TEST(TempCopyName, FitsTheNameLimitAndKeepsTheSuffix) {
  // The suffix has 14 bytes, so 241 is the longest name that still fits whole: 241 + 14 = 255. The
  // 242 bytes tried below are the first that must be cut.
  const std::string fits = std::string(241, 'a');
  EXPECT_EQ(temp_copy_name("a.txt"), "a.txt.quorvale-copy");
  EXPECT_EQ(temp_copy_name(fits), fits + ".quorvale-copy");
  std::string accents;
  while (accents.size() < 255) accents += "\u00e9";
  // Each accented letter takes two bytes, so the loop stops at 256. Cutting to 254 leaves 127
  // whole letters, and a cut at an odd byte would show up as invalid UTF-8.
  accents.resize(254);
  for (const std::string& name : {std::string(242, 'a'), std::string(255, 'a'), accents, std::string(4000, 'z')}) {
    const std::string temp = temp_copy_name(name);
    SCOPED_TRACE(name.size());
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(temp.ends_with(".quorvale-copy"));
    EXPECT_TRUE(is_valid_utf8(temp));
  }
  // The names differ only in their 255th byte, which shortening removes, so the results can differ
  // only through the checksum.
  EXPECT_NE(temp_copy_name(std::string(254, 'a') + "1"), temp_copy_name(std::string(254, 'a') + "2"));
}

}  // namespace
}  // namespace qv
