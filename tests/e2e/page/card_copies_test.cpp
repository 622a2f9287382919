// Cards and sticks among the sources, backed up to a drive that keeps no times (mounted for another
// user, the program started without the power to set times): each drive the walk meets is judged by
// what it keeps itself, and a copy found to hold its source's bytes is not read again at the next
// backup while neither file changed. After each backup every current copy holds its source's bytes
// and "Older copies" keeps all it held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/common/temp_folder.h"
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

constexpr int64_t kThisYear = 1700000000000, kLastYear = 1668000000000;  // ms

// Bytes the process took in through read calls (rchar of /proc/<pid>/io), whether the drive or the
// system's cache gave them: what a FUSE drive gives is read by its driver, so the program's own
// read_bytes stays 0 whatever it reads.
uint64_t bytes_read_by(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    uint64_t value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar for process " << pid;
  return 0;
}

// Gives a file on a card the time `ms` as `cp -p` does, with its access time: exFAT through FUSE
// keeps nothing of a modification time given alone.
void give_card_time(const fs::path& file, int64_t ms) {
  const timespec time{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
  ASSERT_EQ(test::mtime_ms(file), ms) << file;
}

class CardCopies : public testing::Test {
 protected:
  // False (the test skipped) when a drive cannot be mounted here.
  bool mount_drives(const fs::path& card_at) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
      skip_because("setpriv (util-linux) is missing");
      return false;
    }
    stick.emplace(world, DriveKind::exfat, 700, "uid=65534,gid=65534");
    if (!stick->mounted()) {
      skip_because(stick->why_not());
      return false;
    }
    card.emplace(DriveKind::exfat, card_at, 64u << 20, images.path() / "card.img");
    if (!card->mounted()) skip_because(card->why_not());
    return card->mounted();
  }

  test::TempFolder images{"qv-card"};
  PageWorld world;
  std::optional<Stick> stick;
  std::optional<test::MountedDrive> card;

 private:
  static void skip_because(const std::string& why) { GTEST_SKIP_(why.c_str()); }
};

// An exFAT card mounted at Documents/card keeps no change time of its own: an older version of a
// note put back on it with its old date (as `cp -p` does) is backed up, though the folder that
// holds the card lies on a drive that keeps change times.
TEST_F(CardCopies, ACardInsideASourceFolderIsJudgedByItsOwnDrive) {
  if (!mount_drives(world.documents() / "card")) return;
  test::write_test_file(world.documents() / "letter.txt", "a letter");
  test::write_test_file(card->path() / "notes.txt", "this year's notes");
  give_card_time(card->path() / "notes.txt", kThisYear);
  test::write_test_file(images.path() / "notes.txt", "last year's notes");  // the same size
  test::set_mtime_ms(images.path() / "notes.txt", kLastYear);
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env(), {}, test::kWithoutSettingTimes);
  PageDriver page(app);
  test::keep_backup_in(page, stick->path(), PageWorld::kBackupFolder);
  CheckedBackups backups(page, world, stick->backup());
  EXPECT_EQ(copied(backups.run()), 2);
  // The letter was written less than the drive's step before its copy's stamp: copied once more.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  backups.run();
  const ordered_json again = backups.run();
  EXPECT_EQ(copied(again), 0) << again.dump();

  fs::copy_file(images.path() / "notes.txt", card->path() / "notes.txt", fs::copy_options::overwrite_existing);
  give_card_time(card->path() / "notes.txt", kLastYear);
  // What the card itself shows, not the change time the system kept of the write for a while.
  ASSERT_TRUE(card->read_from_the_drive());
  const ordered_json put_back = backups.run();
  EXPECT_EQ(put_back.at("files_changed"), 1) << put_back.dump();
  EXPECT_EQ(backups.older_count(), 1u);
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// A card folder with nothing changed is not read again; a copy changed on the backup drive, and a
// memo of ours that was damaged, are compared by their bytes again.
TEST_F(CardCopies, AnUnchangedCardIsNotReadAgain) {
  if (!mount_drives(images.path() / "Card")) return;
  const fs::path photos = card->path() / "Photos";
  constexpr int kPhotos = 100;
  constexpr uint64_t kPhotoBytes = 256u << 10, kAll = kPhotos * kPhotoBytes;  // 25 MiB
  for (int i = 0; i < kPhotos; ++i) {
    const fs::path photo = photos / ("IMG_" + std::to_string(1000 + i) + ".JPG");
    test::write_test_file(photo, std::string(kPhotoBytes, static_cast<char>('a' + i % 26)));
    give_card_time(photo, kThisYear + i * 1000);
  }
  world.write_settings({{"freq", "manual"}, {"extra", ordered_json::array({photos.string()})}});
  test::AppUnderTest app(world.env(), {}, test::kWithoutSettingTimes);
  PageDriver page(app);
  test::keep_backup_in(page, stick->path(), PageWorld::kBackupFolder);
  CheckedBackups backups(page, world, stick->backup());
  const std::vector<std::pair<fs::path, std::string>> sources = {{photos, "Photos"}};
  EXPECT_EQ(copied(backups.run(sources)), kPhotos);

  // Reading the copies and the sources whole would be 2 x 25 MiB; the page, the records and the
  // mount table are a few hundred kB.
  const auto backup_reading = [&] {
    const uint64_t before = bytes_read_by(app.pid());
    const ordered_json run = backups.run(sources);
    return std::make_pair(run, bytes_read_by(app.pid()) - before);
  };
  const auto [unchanged, read] = backup_reading();
  EXPECT_EQ(copied(unchanged), 0) << unchanged.dump();
  EXPECT_LT(read, kAll / 10) << "bytes read by a backup with nothing changed";
  RecordProperty("bytes_read_unchanged", std::to_string(read));

  // Written over on the backup drive with other bytes of the same size.
  const fs::path copy = stick->backup() / "Photos" / "IMG_1007.JPG";
  test::write_test_file(copy, std::string(kPhotoBytes, '#'));
  const ordered_json repaired = backups.run(sources);
  EXPECT_EQ(repaired.at("files_changed"), 1) << repaired.dump();

  const std::vector<std::string> memos = test::files_below(world.data_dir() / "equal-copies");
  ASSERT_EQ(memos.size(), 1u);
  const fs::path memo = world.data_dir() / "equal-copies" / memos[0];
  std::string text = test::read_test_file(memo);
  text[text.size() / 2] ^= 1;
  test::write_test_file(memo, text);
  const auto [after_damage, read_again] = backup_reading();
  EXPECT_EQ(copied(after_damage), 0) << after_damage.dump();
  EXPECT_GE(read_again, 2 * kAll) << "a damaged memo was trusted";
  const auto [settled, read_at_last] = backup_reading();
  EXPECT_EQ(copied(settled), 0) << settled.dump();
  EXPECT_LT(read_at_last, kAll / 10);
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
