// Every change is in the backup, on every drive and at any clock, through the real program: after
// each backup every current copy holds its source's bytes and "Older copies" keeps all it held.
// A same-size change less than 2 s after the backed-up version, a change made while the file is
// copied, a drive whose clock is off, a source dated ahead of now or put back to an older version on
// a card, and a FAT stick read one hour off.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/common/temp_folder.h"
#include "fakes/engine/driver_clock_shift.h"
#include "fakes/engine/mounted_drive.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/page/checked_backups.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/stick.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::CheckedBackups;
using test::copied;
using test::DriveKind;
using test::PageDriver;
using test::PageWorld;
using test::Stick;


// A file changed less than the drive's step (and the measure of its clock) before its copy was
// stamped is copied again, until the change is older than that: here once the backups, which take
// less than a second, are 3 s apart.
void settle(CheckedBackups& backups, const std::vector<std::pair<fs::path, std::string>>& sources) {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  backups.run(sources);
}

constexpr int64_t kSaved = 1600000000950;  // ms: .95 s, so a change 0.11 s later falls in the next second

// Item 1: a same-size change 0.11, 0.5, 1.0 and 1.9 s after the backed-up version is backed up.
class ExactCopies : public testing::TestWithParam<DriveKind> {
 protected:
  PageWorld world;
};

TEST_P(ExactCopies, ASameSizeChangeWithinTwoSecondsIsBackedUp) {
  Stick stick(world, GetParam(), 700);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  const std::pair<std::string, int64_t> changes[] = {{"notes 1.txt", 110}, {"notes 2.txt", 500},
                                                     {"notes 3.txt", 1000}, {"notes 4.txt", 1900}};
  for (const auto& [name, later] : changes) {
    test::write_test_file(world.documents() / name, "first save");
    test::set_mtime_ms(world.documents() / name, kSaved);
  }
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  CheckedBackups backups(page, world, stick.backup());
  EXPECT_EQ(copied(backups.run()), 4);
  for (const auto& [name, later] : changes) {
    test::write_test_file(world.documents() / name, "later save");  // the same size
    test::set_mtime_ms(world.documents() / name, kSaved + later);
  }
  backups.run_changing_then_nothing(4);
  EXPECT_EQ(backups.older_count(), 4u);
  EXPECT_EQ(page.faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, ExactCopies, testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                         test::drive_kind_name);

// A same-size save within the drive's time step of the backed-up version (FAT's 2 s, exFAT's 1 s
// here) is backed up. The program's clock is held still where the test needs it: the copy is made
// 0.1 s after the first save, the second save comes 0.3 s after the copy, and the next backup 0.3 s
// after that, all in one step; then the clock runs again.
class ExactCopiesWithinAStep : public testing::TestWithParam<DriveKind> {
 protected:
  PageWorld world;
};

TEST_P(ExactCopiesWithinAStep, ASaveInTheStepOfItsCopyIsBackedUp) {
  test::DriverClockShift clock(0);
  if (!clock.available()) GTEST_SKIP() << "the clock shift library was not built";
  Stick stick(world, GetParam(), 700);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  // A minute ago, at an even second: a step of FAT's, and of exFAT's, begins there.
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const int64_t step = (now / 2000 - 30) * 2000;
  const fs::path notes = world.documents() / "notes.txt", letter = world.documents() / "letter.txt";
  test::write_test_file(notes, "first save");
  test::set_mtime_ms(notes, step + 200);
  test::write_test_file(letter, "a letter saved long ago");
  test::set_mtime_ms(letter, 1600000000000);
  test::AppUnderTest app(test::merged_env(world.env(), clock.env_for_program()));
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  CheckedBackups backups(page, world, stick.backup());
  constexpr int64_t kNsPerMs = 1000000;
  clock.hold_still_at((step + 300) * kNsPerMs);
  EXPECT_EQ(copied(backups.run()), 2);
  test::write_test_file(notes, "later save");  // the same size
  test::set_mtime_ms(notes, step + 600);
  clock.hold_still_at((step + 900) * kNsPerMs);
  backups.run_changing(1);
  // Once the step is over, the copy made within it is made once more, and then no more; the letter,
  // not touched within a step of its copy, is never copied again.
  clock.set(0);
  backups.run_changing_then_nothing(1);
  EXPECT_EQ(backups.older_count(), 2u);
  EXPECT_EQ(page.faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, ExactCopiesWithinAStep, testing::Values(DriveKind::fat32, DriveKind::exfat),
                         test::drive_kind_name);

// Item 2: the first MB of a 256 MB file is rewritten while it is copied onto a stick: the backup
// copies it again at once, so its copy holds the new bytes.
TEST(ExactCopiesWhileCopying, AChangeMadeDuringTheCopyIsInTheBackup) {
  PageWorld world;
  Stick stick(world, DriveKind::exfat, 1400);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  const fs::path big = world.documents() / "film.mov";
  constexpr size_t kBig = 256u << 20, kMiB = 1u << 20;
  test::write_test_file(big, std::string(kBig, 'a'));
  test::set_mtime_ms(big, kSaved);
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  // The copy is written under its temporary name: once a few MB of it are there, the start of the
  // source changes.
  std::atomic<bool> changed = false, done = false;
  std::thread changer([&] {
    const fs::path temp = stick.backup() / "Documents" / "film.mov.quorvale-copy";
    while (!done) {
      struct stat st {};
      if (::stat(temp.c_str(), &st) == 0 && st.st_size >= static_cast<off_t>(8 * kMiB) &&
          st.st_size < static_cast<off_t>(kBig / 2)) {
        const int fd = ::open(big.c_str(), O_WRONLY);
        const std::string start(kMiB, 'B');
        changed = fd >= 0 && ::pwrite(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size());
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  CheckedBackups backups(page, world, stick.backup());
  const ordered_json first = backups.run();
  done = true;
  changer.join();
  ASSERT_TRUE(changed) << "the copy was not seen on its way";
  EXPECT_EQ(first.at("problems"), ordered_json::array()) << first.dump();
  const ordered_json again = backups.run();
  EXPECT_EQ(copied(again), 0) << again.dump();
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// A stick that keeps no times (mounted for another user, the program started without the power to
// set times) through a FUSE driver whose clock runs `ahead` seconds ahead of the computer's.
class ExactCopiesByTheDrivesClock : public testing::Test {
 protected:
  // False when the test is skipped.
  bool mount_stick(int64_t ahead) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
      skip_because("setpriv (util-linux) is missing");
      return false;
    }
    clock.emplace(ahead);
    if (!clock->available()) {
      skip_because("the clock shift library was not built");
      return false;
    }
    clock->hold([&] { stick.emplace(world, DriveKind::exfat, 700, "uid=65534,gid=65534"); });
    if (!stick->mounted()) skip_because(stick->why_not());
    return stick->mounted();
  }

  // Starts the program without the power to set times, keeping the backup on the stick.
  PageDriver& start_program() {
    app.emplace(world.env(), fs::path(), test::kWithoutSettingTimes);
    page.emplace(*app);
    test::keep_backup_in(*page, stick->path(), PageWorld::kBackupFolder);
    return *page;
  }

  PageWorld world;
  std::optional<test::DriverClockShift> clock;
  std::optional<Stick> stick;
  std::optional<test::AppUnderTest> app;  // closed before the stick goes
  std::optional<PageDriver> page;

 private:
  static void skip_because(const std::string& why) { GTEST_SKIP_(why.c_str()); }
};

// Item 3: a drive that keeps no times (mounted for another user, the program without the power to
// set times), whose clock is 20 s ahead of the computer's: it is judged by what it keeps. Nothing
// is copied again while nothing changes, a source dated in 2035 is copied once, and an older version
// of a picture put back on an exFAT card with its old date is copied.
TEST_F(ExactCopiesByTheDrivesClock, ADriveAheadIsJudgedByItsOwnClock) {
  if (!mount_stick(20)) return;
  test::TempFolder cards("qv-card");
  test::MountedDrive card(DriveKind::exfat, cards / "Card", 64u << 20);
  if (!card.mounted()) GTEST_SKIP() << card.why_not();
  const fs::path pictures = card.path() / "Pictures";
  test::write_test_file(pictures / "cat.jpg", "the new cat");
  test::set_mtime_ms(pictures / "cat.jpg", 1700000000000);
  test::write_test_file(cards / "cat from 2020.jpg", "the old cat");
  test::set_mtime_ms(cards / "cat from 2020.jpg", 1600000000000);
  test::write_test_file(world.documents() / "letter.txt", "a letter");
  test::set_mtime_ms(world.documents() / "letter.txt", 1600000000000);
  test::write_test_file(world.documents() / "plan.txt", "a plan dated ahead");
  test::set_mtime_ms(world.documents() / "plan.txt", 2051222400000);  // 2035
  world.write_settings({{"freq", "manual"}, {"extra", ordered_json::array({world.documents().string(), pictures.string()})}});
  CheckedBackups backups(start_program(), world, stick->backup());
  const std::vector<std::pair<fs::path, std::string>> sources = {{world.documents(), "Documents"},
                                                                 {pictures, "Pictures"}};
  const ordered_json first = backups.run(sources);
  EXPECT_EQ(copied(first), 3) << first.dump();
  ASSERT_GT(test::mtime_ms(stick->backup() / "Documents" / "letter.txt"), 1700000000000) << "the drive kept a time";
  // A file written less than the drive's step before its copy's stamp is copied once more.
  settle(backups, sources);
  for (int backup = 0; backup < 2; ++backup) {
    const ordered_json again = backups.run(sources);
    EXPECT_EQ(copied(again), 0) << again.dump();
  }
  EXPECT_EQ(backups.older_count(), 0u);
  // Put back as `cp -p` does: the older bytes with their old time.
  fs::copy_file(cards / "cat from 2020.jpg", pictures / "cat.jpg", fs::copy_options::overwrite_existing);
  test::set_mtime_ms(pictures / "cat.jpg", 1600000000000);
  const ordered_json put_back = backups.run(sources);
  EXPECT_EQ(put_back.at("files_changed"), 1) << put_back.dump();
  EXPECT_EQ(page->faults(), ordered_json::array());
}

// Item 3: the drive's clock is 10 minutes ahead during a backup and then set right. Files changed
// after that are still copied, though their copies' stamps lie later than the change.
TEST_F(ExactCopiesByTheDrivesClock, CopiesStampedAheadOfNowAreNotTakenAsCurrent) {
  if (!mount_stick(600)) return;
  test::write_test_file(world.documents() / "notes.txt", "first notes");
  test::write_test_file(world.documents() / "list.txt", "a list");
  test::set_mtime_ms(world.documents() / "list.txt", 1600000000000);
  world.write_settings({{"freq", "manual"}});
  CheckedBackups backups(start_program(), world, stick->backup());
  EXPECT_EQ(copied(backups.run()), 2);
  clock->set(0);
  test::write_test_file(world.documents() / "notes.txt", "later notes");  // the same size
  const ordered_json after = backups.run();
  EXPECT_GE(after.at("files_changed").get<int64_t>(), 1) << after.dump();
  settle(backups, {{world.documents(), "Documents"}});
  const ordered_json again = backups.run();
  EXPECT_EQ(copied(again), 0) << again.dump();
  EXPECT_EQ(page->faults(), ordered_json::array());
}

// The drive's clock changes between backups: each copy is judged by the clock of the run that
// wrote it. Two same-size edits 3 s after the first backup are backed up 15 s after it, whether the
// drive's clock was 12 s ahead then and is right now, or was right then and is 12 s behind now. A
// record of the runs that is damaged costs no copy: the bytes of the copies tell.
class ExactCopiesAcrossAClockChange : public ExactCopiesByTheDrivesClock {
 protected:
  void edits_are_backed_up(int64_t ahead_then, int64_t ahead_after) {
    if (!mount_stick(ahead_then)) return;
    const fs::path a = world.documents() / "a.txt", b = world.documents() / "b.txt";
    test::write_test_file(a, "a first");
    test::write_test_file(b, "b first");
    world.write_settings({{"freq", "manual"}});
    CheckedBackups backups(start_program(), world, stick->backup());
    EXPECT_EQ(copied(backups.run()), 2);
    const auto backed_up = std::chrono::steady_clock::now();
    clock->set(ahead_after);
    std::this_thread::sleep_until(backed_up + std::chrono::seconds(3));
    test::write_test_file(a, "a later");  // the same size
    test::write_test_file(b, "b later");
    std::this_thread::sleep_until(backed_up + std::chrono::seconds(15));
    backups.run_changing(2);
    settle(backups, {{world.documents(), "Documents"}});
    backups.run_copying_nothing();
    const fs::path record = stick->backup() / ".quorvale-drive-clock";
    ASSERT_TRUE(fs::is_regular_file(record));
    test::write_test_file(record, "{\"runs\":[{\"from\":");
    test::write_test_file(a, "a again");
    backups.run_changing(1);
    EXPECT_EQ(backups.older_count(), 3u);
    EXPECT_EQ(page->faults(), ordered_json::array());
  }
};

TEST_F(ExactCopiesAcrossAClockChange, ADriveClockAheadThenSetRight) { edits_are_backed_up(12, 0); }

TEST_F(ExactCopiesAcrossAClockChange, ADriveClockRightThenBehind) { edits_are_backed_up(0, -12); }

// fusefat keeps nothing of a modification time given without its access time.
void give_both_times(const fs::path& file, int64_t ms) {
  const timespec time{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

// Item 5: a FAT32 stick keeps local times; after a change of time zone every time it shows is one
// hour off. Nothing is copied again for that.
TEST(ExactCopiesOnFat, ACopyOneHourOffItsSourceIsUnchanged) {
  PageWorld world;
  Stick stick(world, DriveKind::fat32, 700);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  for (int i = 0; i < 40; ++i) {
    const fs::path file = world.documents() / ("photo " + std::to_string(i) + ".jpg");
    test::write_test_file(file, "photo " + std::to_string(i));
    test::set_mtime_ms(file, 1600000000000 + i * 1999);
  }
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  CheckedBackups backups(page, world, stick.backup());
  EXPECT_EQ(copied(backups.run()), 40);
  for (const std::string& rel : test::files_below(stick.backup() / "Documents")) {
    const fs::path copy = stick.backup() / "Documents" / rel;
    give_both_times(copy, test::mtime_ms(copy) + 3600 * 1000);
  }
  const ordered_json moved = backups.run();
  EXPECT_EQ(copied(moved), 0) << moved.dump();
  EXPECT_EQ(backups.older_count(), 0u);
  // A real change is still seen at the drive's 2 s step.
  test::write_test_file(world.documents() / "photo 3.jpg", "photo X");
  test::set_mtime_ms(world.documents() / "photo 3.jpg", 1600000000000 + 3 * 1999 + 2000);
  const ordered_json changed = backups.run();
  EXPECT_EQ(changed.at("files_changed"), 1) << changed.dump();
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
