// The real program's copies keep their sources' modification times on a real drive: an exFAT stick
// through FUSE (which keeps nothing of a time given without its access time) and tmpfs. So a
// backup with nothing changed copies nothing, restored files and phone copies keep their dates,
// and on a nearly full stick the only older copy of a deleted file is never pruned to make room
// for copies made again. A drive that keeps no times at all is told once, and compared by when its
// copies were written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/scheduled_runs.h"
#include "fakes/page/sim_phones.h"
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

// Files whose copy is missing or more than 2 s away from its source's time, with both times.
std::vector<std::string> times_not_kept(const fs::path& sources, const fs::path& copies) {
  std::vector<std::string> wrong;
  for (const std::string& rel : test::files_below(sources)) {
    const int64_t source = test::mtime_ms(sources / rel), copy = test::mtime_ms(copies / rel);
    if (copy < 0 || copy - source > 2000 || source - copy > 2000)
      wrong.push_back(rel + ": " + std::to_string(source) + " became " + std::to_string(copy));
  }
  return wrong;
}

ordered_json last_run(const PageWorld& world) {
  return ordered_json::parse(test::read_test_file(world.data_dir() / "history.json")).at(0);
}

int64_t copied(const ordered_json& run) {
  return run.at("files_new").get<int64_t>() + run.at("files_changed").get<int64_t>();
}

// Documents with times long past (odd seconds and parts of one among them), one larger than a chunk.
void write_documents(const PageWorld& world) {
  const std::pair<std::string, int64_t> files[] = {{"notes.txt", 1426325213589},
                                                   {"letters/to Ann.txt", 1590000001250},
                                                   {"letters/to Bob.txt", 1590000002000},
                                                   {"photos/beach.jpg", 1561234567999}};
  for (const auto& [rel, mtime] : files) {
    test::write_test_file(world.documents() / rel, rel == "photos/beach.jpg" ? std::string(3 << 20, 'j') : rel);
    test::set_mtime_ms(world.documents() / rel, mtime);
  }
}

class PageCopyTimes : public testing::TestWithParam<DriveKind> {
 protected:
  PageWorld world;
};

TEST_P(PageCopyTimes, CopiesAndRestoredFilesKeepTheirTimesAndNothingIsCopiedAgain) {
  Stick stick(world, GetParam(), 700);  // room for the 512 MiB a backup keeps free
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  write_documents(world);
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  test::run_backup_from_home(page);
  EXPECT_EQ(copied(last_run(world)), 4);
  ASSERT_TRUE(stick.read_from_the_drive());
  EXPECT_EQ(times_not_kept(world.documents(), stick.backup() / "Documents"), std::vector<std::string>{});

  test::run_backup_from_home(page);
  const ordered_json again = last_run(world);
  EXPECT_EQ(copied(again), 0) << again.dump();
  EXPECT_EQ(again.at("message"), "Finished") << again.dump();
  EXPECT_FALSE(fs::exists(stick.backup() / "Older copies"));

  page.js("await QvShell.invoke('start_restore', { path: " + test::js_text((stick.backup() / "Documents").string()) +
          ", name: 'Documents', into: null }); return true;");
  test::wait_for_no_job(page);
  const ordered_json restored = page.js("return (await QvShell.invoke('job_status')).job.result");
  ASSERT_EQ(restored.value("files", 0), 4) << restored.dump();
  EXPECT_EQ(times_not_kept(world.documents(), restored.at("dest").get<std::string>()), std::vector<std::string>{});
  EXPECT_EQ(page.faults(), ordered_json::array());
}

TEST_P(PageCopyTimes, PhoneCopiesKeepThePhonesTimes) {
  Stick stick(world, GetParam(), 700);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  test::SimPhones phones;
  const std::pair<std::string, int64_t> photos[] = {{"DCIM/100APPLE/IMG_0001.JPG", 1600000001000},
                                                    {"DCIM/100APPLE/IMG_0002.MOV", 1650000000000}};
  for (const auto& [path, mtime] : photos) {
    test::write_test_file(phones.media("ann") / path, std::string(4000, 'p'));
    test::set_mtime_ms(phones.media("ann") / path, mtime);
  }
  phones.plug("ann", ordered_json{{"name", "Ann's iPhone"}, {"persistent_id", "00008030-001A"}, {"vendor_id", 1452},
                                  {"product", "iPhone"}},
              {});
  test::AppUnderTest app(test::merged_env(world.env(), phones.env()));
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  page.js("go('phones'); return true;");
  page.wait_for("document.querySelector('.card.phone .badge.state') && "
                "document.querySelector('.card.phone .badge.state').textContent === 'Ready'");
  page.click("Back up this phone now", ".card.phone");
  page.wait_for("document.querySelector('.card.phone .note.result')", 120000);
  ASSERT_TRUE(page.js("return !!document.querySelector('.card.phone .note.green.result')"))
      << page.text(".card.phone .note.result");
  ASSERT_TRUE(stick.read_from_the_drive());
  const fs::path copies = stick.backup() / "Phones" / "Ann's iPhone";
  EXPECT_EQ(times_not_kept(phones.media("ann"), copies), std::vector<std::string>{});
  EXPECT_EQ(page.faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, PageCopyTimes, testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                         test::drive_kind_name);

// On a nearly full stick, copies made again at every backup would fill "Older copies" until the
// oldest set is pruned: here the second set after the first backup, holding the only copy of a
// deleted letter. With nothing changed, nothing is copied, so nothing is pruned.
TEST(PageCopyTimesOnAFullStick, BackupsWithNothingChangedPruneNothing) {
  PageWorld world;
  Stick stick(world, DriveKind::exfat, 700);
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  world.write_settings({{"freq", "manual"}});
  constexpr uint64_t kPhoto = 5'000'000, kPhotos = 8, kHeadroom = 512ull << 20;
  for (uint64_t i = 0; i < kPhotos; ++i) {
    const fs::path photo = world.documents() / ("photo " + std::to_string(i) + ".jpg");
    test::write_test_file(photo, std::string(kPhoto, static_cast<char>('a' + i)));
    test::set_mtime_ms(photo, 1500000000000 + static_cast<int64_t>(i) * 1000);
  }
  test::write_test_file(world.documents() / "letter.txt", "the only letter");
  test::set_mtime_ms(world.documents() / "letter.txt", 1500000100000);
  // Filled so that after the first backup the photos fit once more beside the room a backup keeps,
  // but not twice.
  const uint64_t photos = kPhoto * kPhotos;
  const uint64_t wanted = kHeadroom + photos + photos * 3 / 2;
  ASSERT_GT(stick.free_bytes(), wanted);
  test::write_test_file(stick.path() / "Other things.bin", std::string(stick.free_bytes() - wanted, 'o'));

  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  test::run_backup_from_home(page);
  fs::remove(world.documents() / "letter.txt");
  for (int backup = 0; backup < 3; ++backup) {
    test::run_backup_from_home(page);
    const ordered_json run = last_run(world);
    EXPECT_EQ(copied(run), 0) << run.dump();
    EXPECT_EQ(run.at("problems"), ordered_json::array()) << run.dump();
  }
  ASSERT_TRUE(stick.read_from_the_drive());
  std::vector<std::string> older;
  for (const std::string& rel : test::copies_below(stick.backup()))
    if (rel.starts_with("Older copies/")) older.push_back(fs::path(rel).filename().string());
  EXPECT_EQ(older, std::vector<std::string>{"letter.txt"});
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// A stick mounted for another user, and the program without root's power to set the times of
// another's files (as any other user): the drive stamps each copy when it is written. That is said
// once, nothing is copied again while nothing changes, and a file that did change is copied: one
// edited in place, and one replaced by an older file of the same size.
TEST(PageCopyTimesOnADriveThatKeepsNone, ItIsToldAndOnlyChangedFilesAreCopied) {
  PageWorld world;
  Stick stick(world, DriveKind::exfat, 700, "uid=65534,gid=65534");
  if (!stick.mounted()) GTEST_SKIP() << stick.why_not();
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
  world.write_settings({{"freq", "manual"}});
  write_documents(world);
  test::AppUnderTest app(world.env(), {}, {"/usr/bin/setpriv", "--bounding-set", "-fowner", "--"});
  PageDriver page(app);
  test::keep_backup_in(page, stick.path(), PageWorld::kBackupFolder);
  test::run_backup_from_home(page);
  const ordered_json first = last_run(world);
  EXPECT_EQ(copied(first), 4);
  EXPECT_EQ(first.at("problems"), ordered_json::array({"Stick does not keep the dates of the files copied to it: their "
                                                       "copies there show when they were copied, not when the files "
                                                       "were last changed."}));
  const fs::path copies = stick.backup() / "Documents";
  ASSERT_GT(test::mtime_ms(copies / "notes.txt"), test::mtime_ms(world.documents() / "notes.txt") + 86400000)
      << "the drive kept a time";

  test::run_backup_from_home(page);
  const ordered_json again = last_run(world);
  EXPECT_EQ(copied(again), 0) << again.dump();
  EXPECT_EQ(again.at("message"), "Finished") << again.dump();
  EXPECT_FALSE(fs::exists(stick.backup() / "Older copies"));
  // The report's scan, which writes nothing, compares alike.
  const ordered_json report = page.js("return (await QvShell.invoke('data_report', { force: true })).backup");
  EXPECT_EQ(report.at("next_files"), 0) << report.dump();

  test::write_test_file(world.documents() / "notes.txt", "notes.tx2");  // the same size
  test::write_test_file(world.documents() / "letters/to Bob.txt", "LETTERS/TO BOB.TXT");
  test::set_mtime_ms(world.documents() / "letters/to Bob.txt", 1262304000000);  // put back from 2010
  test::run_backup_from_home(page);
  const ordered_json changed = last_run(world);
  EXPECT_EQ(changed.at("files_changed"), 2) << changed.dump();
  EXPECT_EQ(test::read_test_file(copies / "notes.txt"), "notes.tx2");
  EXPECT_EQ(test::read_test_file(copies / "letters/to Bob.txt"), "LETTERS/TO BOB.TXT");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
