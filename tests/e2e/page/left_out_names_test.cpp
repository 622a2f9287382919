// The real program backing up names a drive cannot hold: a twin an exFAT stick keeps only one of, a
// file larger than FAT holds, a write the drive answers "File too large", and names with a
// character exFAT and FAT refuse. Each is left out before anything is done for it, told once in
// plain words, remembered for the next backup, and shown on Home and in "What is on this PC".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/common/file_size_limit.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/copies_match.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/page/stick.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::DriveKind;
using test::PageWorld;
using nlohmann::ordered_json;

// The time both twins are given: alike in size and time, the drive's copy of one passes for the other.
constexpr int64_t kSourceTimeMs = 1'700'000'000'000;

class PageLeftOut : public testing::TestWithParam<DriveKind> {
 protected:
  void SetUp() override {
    drive_ = std::make_unique<test::Stick>(world_, GetParam(), 700);  // room for the 512 MiB kept free
    if (!drive_->mounted()) GTEST_SKIP() << drive_->why_not();
    world_.write_settings({{"freq", "manual"}});
  }

  void start(rlim_t file_size_limit = RLIM_INFINITY) {
    open_app(file_size_limit);
    test::keep_backup_in(*page_, drive_->path(), PageWorld::kBackupFolder);
  }

  // The program started again, with its settings as they are.
  void open_app(rlim_t file_size_limit = RLIM_INFINITY) {
    page_.reset();
    app_.reset();
    if (file_size_limit != RLIM_INFINITY) {
      // The program inherits it at its start: its writes past it fail as a FAT driver answers them.
      test::FileSizeLimit limit(file_size_limit);
      app_ = std::make_unique<test::AppUnderTest>(world_.env());
    } else {
      app_ = std::make_unique<test::AppUnderTest>(world_.env());
    }
    page_ = std::make_unique<test::PageDriver>(*app_);
  }

  void close_app() {
    page_.reset();
    app_.reset();
  }

  // The files of Documents whose copy is missing or differs from them.
  std::vector<std::string> not_matching() const { return test::copies_not_matching(documents_, backup_ / "Documents"); }

  ordered_json backup() { return test::backup_from_home(*page_); }

  // Every file in "Older copies" with its bytes.
  std::map<std::string, std::string> older_copies() const {
    std::map<std::string, std::string> older;
    for (const std::string& rel : test::copies_below(backup_))
      if (rel.starts_with("Older copies/")) older[rel] = test::read_test_file(backup_ / rel);
    return older;
  }

  // Older copies made before stay as they were; new ones may be added.
  void expect_older_copies_kept(const std::map<std::string, std::string>& before) const {
    const auto now = older_copies();
    for (const auto& [rel, bytes] : before) {
      const auto found = now.find(rel);
      ASSERT_NE(found, now.end()) << rel << " left Older copies";
      EXPECT_EQ(found->second, bytes) << rel;
    }
  }

  // A file set to be read: its access time lies before its modification time, so any read of it
  // moves the access time (relatime).
  static timespec unread_mark(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    const timespec times[2] = {{st.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    return times[0];
  }
  static bool was_read_since(const fs::path& file, timespec mark) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_atim.tv_sec != mark.tv_sec || st.st_atim.tv_nsec != mark.tv_nsec;
  }

  static void make_sparse(const fs::path& file, uint64_t size) {
    test::write_test_file(file, "");
    fs::resize_file(file, size);
  }

  void expect_current(const std::string& rel) const {
    EXPECT_EQ(test::read_test_file(backup_ / "Documents" / rel), test::read_test_file(documents_ / rel)) << rel;
  }

  // Home's status card, waited for until it names what it should.
  std::string hero_once_it_tells(const std::string& words) {
    page_->wait_for("document.querySelector('#hero') && document.querySelector('#hero').innerText.includes(" +
                    test::js_text(words) + ")");
    return page_->text("#hero");
  }

  PageWorld world_;
  const fs::path documents_ = world_.documents();
  std::unique_ptr<test::Stick> drive_;
  fs::path backup_ = world_.drive().parent_path() / "Stick" / PageWorld::kBackupFolder;
  std::unique_ptr<test::AppUnderTest> app_;
  std::unique_ptr<test::PageDriver> page_;
};

using PageTwinsLeftOut = PageLeftOut;
using PageTooLargeForFat = PageLeftOut;
using PageTooLargeByWrite = PageLeftOut;
using PageRefusedNames = PageLeftOut;
using PageEachDriveByItself = PageLeftOut;
using PageNamesTheDriveHolds = PageLeftOut;
using PageNothingPrunedForARefusedFile = PageLeftOut;
using PageLargeRecord = PageLeftOut;
using PageLeftOutCounts = PageLeftOut;

// Twins of the same size and time, where the drive kept one: once the kept one is deleted or
// renamed, the other is copied as itself (its own bytes), never taken for its twin's copy; the
// twin's copy goes to "Older copies". Home and the scan panel name a twin left out and never call
// the backup whole.
TEST_P(PageTwinsLeftOut, ATwinLeftOutIsCopiedAsItselfOnceItsTwinIsGoneOrRenamed) {
  const std::map<std::string, std::string> files = {
      {"a/Report.txt", "kept AAAA"},      {"a/report.txt", "left BBBB"},
      {"b/Photos/c.jpg", "kept photo"},   {"b/photos/c.jpg", "left photo"},
      {"c/REPORT.txt", "kept CCCC"},      {"c/Report.txt", "left DDDD"}};
  for (const auto& [rel, bytes] : files) {
    test::write_test_file(documents_ / rel, bytes);
    test::set_mtime_ms(documents_ / rel, kSourceTimeMs);
  }
  start();
  ordered_json run = backup();
  const std::string label = "Stick";
  EXPECT_EQ(run["problems"], (ordered_json{
      (documents_ / "a/report.txt").string() + " was not backed up: the drive Stick keeps only one of report.txt and Report.txt.",
      (documents_ / "b/photos/c.jpg").string() + " was not backed up: the drive Stick keeps only one of photos/c.jpg and Photos/c.jpg.",
      (documents_ / "c/Report.txt").string() + " was not backed up: the drive Stick keeps only one of Report.txt and REPORT.txt."}));

  // Home and the scan panel: three files are not in the backup, and each is named.
  page_->click("Home");
  const std::string hero = hero_once_it_tells("3 files are not in the backup");
  EXPECT_EQ(hero.find("Your files are protected"), std::string::npos) << hero;
  EXPECT_NE(hero.find("keeps only one of report.txt and Report.txt"), std::string::npos) << hero;
  page_->click("Look again", "#scan");
  page_->wait_for("document.querySelector('#scan .left-out')");
  const std::string scan = page_->text("#scan");
  EXPECT_EQ(scan.find("Everything found is in the backup"), std::string::npos) << scan;
  EXPECT_EQ(scan.find("All in the backup"), std::string::npos) << scan;
  EXPECT_NE(scan.find("3 files are not in the backup."), std::string::npos) << scan;
  EXPECT_NE(scan.find("keeps only one of Report.txt and REPORT.txt"), std::string::npos) << scan;

  fs::remove(documents_ / "a/Report.txt");
  fs::remove_all(documents_ / "b/Photos");
  fs::rename(documents_ / "c/REPORT.txt", documents_ / "c/report.txt");
  run = backup();
  EXPECT_EQ(run["problems"], (ordered_json{
      (documents_ / "c/Report.txt").string() + " was not backed up: the drive Stick keeps only one of Report.txt and report.txt."}));
  run = backup();
  EXPECT_EQ(run["files_new"].get<int>() + run["files_changed"].get<int>(), 0) << "the next backup finds everything unchanged";
  page_->click("Home");
  EXPECT_EQ(hero_once_it_tells("1 file is not in the backup").find("Your files are protected"), std::string::npos);
  page_->wait_for("document.querySelector('#recentcard') && "
                  "document.querySelector('#recentcard').innerText.includes('1 file is not in the backup: see above.')");

  ASSERT_TRUE(drive_->read_from_the_drive());
  std::vector<std::string> current;
  std::map<std::string, std::string> older;  // by name
  for (const std::string& rel : test::copies_below(backup_)) {
    if (rel.starts_with("Older copies/")) older[fs::path(rel).filename().string()] += test::read_test_file(backup_ / rel);
    else current.push_back(rel);
  }
  EXPECT_EQ(current, (std::vector<std::string>{"Documents/a/report.txt", "Documents/b/photos/c.jpg", "Documents/c/report.txt"}));
  EXPECT_EQ(test::read_test_file(backup_ / "Documents/a/report.txt"), "left BBBB");
  EXPECT_EQ(test::read_test_file(backup_ / "Documents/b/photos/c.jpg"), "left photo");
  EXPECT_EQ(test::read_test_file(backup_ / "Documents/c/report.txt"), "kept CCCC");
  EXPECT_EQ(older["Report.txt"], "kept AAAA") << "the deleted twin's last version is kept";
  EXPECT_EQ(older["c.jpg"], "kept photo");
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// A 4.5 GB file on a FAT stick, beside older copies and a todo list that changes: the file is left
// out before anything is done for it (never read, nothing pruned, no room asked for it), named
// once at each backup, and every other change is backed up.
TEST_P(PageTooLargeForFat, AFileLargerThanTheDriveHoldsIsLeftOutAndTheRestGoesOn) {
  test::write_test_file(documents_ / "todo.txt", "1");
  test::write_test_file(documents_ / "notes.txt", "first notes");
  start();
  backup();
  test::write_test_file(documents_ / "notes.txt", "second notes, longer");
  backup();
  const auto older = older_copies();
  ASSERT_FALSE(older.empty());

  const fs::path big = documents_ / "film.mov";
  make_sparse(big, 4'831'838'208);  // 4.5 GiB
  const timespec mark = unread_mark(big);
  const ordered_json note = (big.string() + " (4.8 GB) was not backed up: the drive Stick can't hold a file larger than 4 GB.");
  for (int run = 3; run <= 5; ++run) {
    SCOPED_TRACE("backup " + std::to_string(run));
    test::write_test_file(documents_ / "todo.txt", std::string(static_cast<size_t>(run), 'x'));
    const ordered_json last = backup();
    EXPECT_EQ(last["ok"], true) << last;
    EXPECT_EQ(last["problems"], ordered_json::array({note}));
    // fusefat stamps a renamed copy with the time, so other files may be copied again.
    EXPECT_GE(last["files_changed"].get<int>(), 1) << "the changed todo list";
    expect_current("todo.txt");
    expect_older_copies_kept(older);
    EXPECT_FALSE(was_read_since(big, mark));
  }
  page_->click("Home");
  const std::string hero = hero_once_it_tells("1 file is not in the backup");
  EXPECT_NE(hero.find("can't hold a file larger than 4 GB"), std::string::npos) << hero;
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// A write the drive answers "File too large" (the program's own file-size limit, as a FAT driver
// answers past 4 GB): the file is named in plain words, read once, and left out of later backups
// while its size is the same; the rest of each backup goes on. Grown, it is tried again.
TEST_P(PageTooLargeByWrite, AWriteRefusedAsTooLargeIsNotTriedAgainWhileTheSizeIsTheSame) {
  test::write_test_file(documents_ / "todo.txt", "1");
  const fs::path big = documents_ / "film.mov";
  make_sparse(big, 12'000'000);
  start(8 << 20);
  const ordered_json note = (big.string() + " (12 MB) was not backed up: the drive Stick can't hold a file this large.");
  ordered_json last = backup();
  EXPECT_EQ(last["problems"], ordered_json::array({note}));
  const auto older = older_copies();
  const timespec mark = unread_mark(big);
  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE("backup " + std::to_string(run));
    test::write_test_file(documents_ / "todo.txt", std::string(static_cast<size_t>(run), 'x'));
    last = backup();
    EXPECT_EQ(last["problems"], ordered_json::array({note}));
    EXPECT_EQ(last["files_changed"], 1) << "the changed todo list";
    expect_current("todo.txt");
    expect_older_copies_kept(older);
    EXPECT_FALSE(was_read_since(big, mark)) << "not read again while its size is the same";
  }
  EXPECT_FALSE(fs::exists(backup_ / "Documents/film.mov"));
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// Names with a character the drive refuses: each file gets one plain note, a refused folder one
// note with the number of files in it, and the rest is backed up. History shows the first 50 notes,
// the files left out first, and says how many more there are.
TEST_P(PageRefusedNames, ARefusedNameIsToldInPlainWordsAndNoneIsHidden) {
  for (int i = 0; i < 63; ++i) test::write_test_file(documents_ / "Taxes: 2024" / ("form" + std::to_string(i) + ".pdf"), "form");
  test::write_test_file(documents_ / "odd/co:lon.txt", "colon");
  test::write_test_file(documents_ / "odd/fine.txt", "fine");
  for (int i = 10; i < 60; ++i) test::write_test_file(documents_ / "q" / ("what" + std::to_string(i) + "?.txt"), "q");
  test::write_test_file(documents_ / "zz/wh?at.txt", "what");
  start();
  // The result note tells what happened to the first file left out, in its own words.
  const std::string told = test::run_backup_from_home(*page_);
  EXPECT_NE(told.find("There are 53 notes about this backup. The first: The folder " + (documents_ / "Taxes: 2024").string()),
            std::string::npos) << told;
  EXPECT_EQ(told.find("open in a program"), std::string::npos) << told;
  const ordered_json run = page_->js("return (await QvShell.invoke('history'))[0]");
  ASSERT_EQ(run["problems"].size(), 53u) << run;
  EXPECT_EQ(run["problems"][0], "The folder " + (documents_ / "Taxes: 2024").string() +
                                    " and the 63 files in it were not backed up: the drive Stick can't hold \":\" in a "
                                    "name. Rename the folder to back it up.");
  EXPECT_EQ(run["problems"][1], (documents_ / "odd/co:lon.txt").string() +
                                    " was not backed up: the drive Stick can't hold \":\" in a name. Rename it to back it up.");
  EXPECT_EQ(run["problems"][52], (documents_ / "zz/wh?at.txt").string() +
                                     " was not backed up: the drive Stick can't hold \"?\" in a name. Rename it to back it up.");
  EXPECT_EQ(run["files_new"], 1);
  expect_current("odd/fine.txt");

  page_->click("History");
  page_->wait_for("document.querySelector('details summary')");
  page_->js("document.querySelector('details').open = true; return true;");
  page_->wait_for("document.querySelector('details .notes').innerText.includes('And 3 more notes.')");
  EXPECT_EQ(page_->js("return document.querySelectorAll('details .notes > div').length"), 51);
  page_->click("Home");
  hero_once_it_tells("115 files are not in the backup");
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// Sticks of one name plugged in by turns: a FAT stick whose writes past 8 MB are refused (the
// program's own file-size limit there), then an exFAT stick and a tmpfs drive in its place. What the one refused is copied to the others, each judged by itself, and told as left out
// again once the first is back.
TEST_P(PageEachDriveByItself, AFileOneDriveRefusedIsCopiedToAnotherOfTheSameName) {
  test::write_test_file(documents_ / "todo.txt", "1");
  const fs::path big = documents_ / "big.bin";
  test::write_test_file(big, std::string(12'000'000, 'b'));
  const ordered_json note = big.string() + " (12 MB) was not backed up: the drive Stick can't hold a file this large.";
  start(8 << 20);
  EXPECT_EQ(backup()["problems"], ordered_json::array({note}));
  EXPECT_EQ(not_matching(), std::vector<std::string>{"big.bin"});
  close_app();
  ASSERT_TRUE(drive_->unplug());

  for (DriveKind kind : {DriveKind::exfat, DriveKind::tmpfs}) {
    SCOPED_TRACE(testing::PrintToString(kind));
    test::Stick other(world_, kind, 700, "", "other.img");
    ASSERT_TRUE(other.mounted()) << other.why_not();
    open_app();  // the backup makes its folder there, with a mark of its own
    const ordered_json run = backup();
    EXPECT_EQ(run["problems"], ordered_json::array()) << "a file this drive holds is copied";
    EXPECT_EQ(not_matching(), std::vector<std::string>{});
    page_->click("Home");
    hero_once_it_tells("Your files are protected");
    close_app();
  }

  ASSERT_TRUE(drive_->plug_in());
  const auto older = older_copies();
  open_app(8 << 20);
  test::write_test_file(documents_ / "todo.txt", "22");
  const ordered_json run = backup();
  EXPECT_EQ(run["problems"], ordered_json::array({note}));
  EXPECT_EQ(not_matching(), std::vector<std::string>{"big.bin"});
  expect_older_copies_kept(older);
  page_->click("Home");
  hero_once_it_tells("1 file is not in the backup");
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// DEL is no character exFAT refuses in a name: a file and a folder named with it are backed up.
TEST_P(PageNamesTheDriveHolds, ANameWithDelIsBackedUp) {
  const std::string del(1, '\x7f');
  test::write_test_file(documents_ / ("de" + del + "l.txt"), "del");
  test::write_test_file(documents_ / ("fol" + del + "der") / "a.txt", "a");
  test::write_test_file(documents_ / ("fol" + del + "der") / "b.txt", "b");
  start();
  const ordered_json run = backup();
  EXPECT_EQ(run["problems"], ordered_json::array());
  EXPECT_EQ(run["files_new"], 3);
  ASSERT_TRUE(drive_->read_from_the_drive());
  EXPECT_EQ(not_matching(), std::vector<std::string>{});
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// A drive whose format tells no file-size limit, with room for a large file only once the older
// copies go, refuses the file ("File too large"): the drive is asked before anything is deleted,
// so every older copy stays and the file is told as left out.
TEST_P(PageNothingPrunedForARefusedFile, OlderCopiesStayWhenTheDriveRefusesTheFileTheyWouldMakeRoomFor) {
  test::write_test_file(documents_ / "photo.raw", std::string(50'000'000, 'a'));
  test::write_test_file(documents_ / "todo.txt", "1");
  start(64 << 20);
  backup();
  test::write_test_file(documents_ / "photo.raw", std::string(50'000'000, 'b'));
  backup();
  const auto older = older_copies();
  ASSERT_FALSE(older.empty());

  // Room for it once 25 MB of the 50 MB of older copies go, beside the 512 MiB a backup keeps free.
  const uint64_t free = drive_->free_bytes();
  ASSERT_GT(free, (512ull << 20) + (64 << 20));
  const fs::path big = documents_ / "film.mov";
  make_sparse(big, free - (512ull << 20) + 25'000'000);
  test::write_test_file(documents_ / "todo.txt", "22");
  const ordered_json run = backup();
  EXPECT_EQ(run["message"], "Finished, with 1 note") << run;
  ASSERT_EQ(run["problems"].size(), 1u) << run;
  EXPECT_NE(run["problems"][0].get<std::string>().find("film.mov"), std::string::npos) << run;
  EXPECT_NE(run["problems"][0].get<std::string>().find("was not backed up: the drive Stick can't hold a file this large."),
            std::string::npos) << run;
  expect_older_copies_kept(older);
  EXPECT_EQ(not_matching(), std::vector<std::string>{"film.mov"});
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// The times the program read left-out.json: opens followed by a read, as the kernel tells them.
class RecordReads {
 public:
  RecordReads(const fs::path& folder, std::string name) : name_(std::move(name)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~RecordReads() {
    if (fd_ >= 0) ::close(fd_);
  }
  int count() {
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return reads_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) {
          if (event->mask & IN_OPEN) opened_ = true;
          if ((event->mask & IN_ACCESS) && opened_) {
            ++reads_;
            opened_ = false;
          }
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string name_;
  int fd_ = -1;
  int reads_ = 0;
  bool opened_ = false;
};

// A record of 100,000 names, far more than a backup keeps: Home reads it once, however often it
// asks, and tells what is left out.
TEST_P(PageLargeRecord, HomeReadsALargeRecordOnceUntilItChanges) {
  test::write_test_file(documents_ / "a.txt", "a");
  start();
  backup();
  const fs::path record_file = world_.data_dir() / "left-out.json";
  ordered_json record = ordered_json::parse(test::read_test_file(record_file));
  ordered_json names = ordered_json::array();
  for (int i = 0; i < 100'000; ++i)
    names.push_back({{"why", "name"}, {"rel", "Documents/q" + std::to_string(i) + "?.txt"},
                     {"source", "/q" + std::to_string(i) + "?.txt"}, {"size", 1}, {"files", 1}, {"note", "n"}});
  record["names"] = std::move(names);
  close_app();
  test::write_test_file(world_.data_dir() / "left-out.json.new", record.dump());
  fs::rename(world_.data_dir() / "left-out.json.new", record_file);

  RecordReads reads(world_.data_dir(), "left-out.json");
  open_app();
  page_->click("Home");
  hero_once_it_tells("files are not in the backup");
  page_->js("for (let i = 0; i < 10; ++i) await QvShell.invoke('overview'); return true;");
  EXPECT_EQ(reads.count(), 1);
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// Files of a home folder in the plan left out and told by fewer notes: a refused folder of three, a
// refused name, a twin, on FAT also a file too large, and an empty refused folder. Home's title,
// the section's badge and the folder's line all count the files, the folder keeps no "in the
// backup" tick, and the empty folder is told only as a folder. Looked at in both window sizes.
TEST_P(PageLeftOutCounts, EveryCountOfFilesLeftOutCountsFilesAndNoFolderHoldingOneIsTicked) {
  world_.write_settings({{"freq", "manual"}, {"picked", {"Documents"}}, {"extra", ordered_json::array()}});
  start();
  const fs::path documents = app_->home() / "Documents";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) test::write_test_file(documents / "Notes: 2024" / name, name);
  test::write_test_file(documents / "Meeting 10:30.txt", "meeting");
  for (const auto& [name, bytes] : {std::pair{"Report.txt", "kept AAAA"}, std::pair{"report.txt", "left BBBB"}}) {
    test::write_test_file(documents / name, bytes);
    test::set_mtime_ms(documents / name, kSourceTimeMs);
  }
  test::write_test_file(documents / "fine.txt", "fine");
  fs::create_directories(documents / "Empty: 2024");
  const bool fat = GetParam() == DriveKind::fat32;
  if (fat) make_sparse(documents / "film.mov", 4'831'838'208);
  const std::string files = fat ? "6" : "5";

  const ordered_json run = backup();
  ASSERT_EQ(run["problems"].size(), fat ? 5u : 4u) << run;
  const ordered_json empty_note = "The folder " + (documents / "Empty: 2024").string() +
                                  " was not backed up: the drive Stick can't hold \":\" in a name. Rename the folder to back it up.";
  EXPECT_NE(std::find(run["problems"].begin(), run["problems"].end(), empty_note), run["problems"].end()) << run["problems"];
  EXPECT_EQ(run["problems"].dump().find("0 files"), std::string::npos) << run["problems"];

  page_->click("Home");
  hero_once_it_tells(files + " files are not in the backup");
  page_->click("Look again", "#scan");
  page_->wait_for("!RP.busy && RP.data && RP.data.lines.some((l) => l.section === 'pc')");
  ASSERT_EQ(page_->js("const head = [...document.querySelectorAll('#scan .scanhead')].find((e) => e.textContent.startsWith('Folders on this Mac'));"
                      "if (!head) return false; head.click(); return true;"), true);
  page_->wait_for("[...document.querySelectorAll('#scan .scanline b')].some((b) => b.textContent === 'Documents')");
  const std::string documents_line = "[...document.querySelectorAll('#scan .scanline')].find((l) => l.querySelector('b').textContent === 'Documents')";
  EXPECT_EQ(page_->js("return document.querySelector('#scan .scanhead[aria-expanded=true] .badge').textContent"),
            files + " files not in the backup");
  EXPECT_EQ(page_->js("return " + documents_line + ".querySelector('.mark').className"), "mark partial");
  EXPECT_NE(page_->js("return " + documents_line + ".innerText").get<std::string>().find(files + " files not in the backup"),
            std::string::npos);
  EXPECT_EQ(page_->text("#scan").find("All in the backup"), std::string::npos) << page_->text("#scan");
  for (const test::WindowSize& size : test::kWindowSizes) {
    SCOPED_TRACE(size.name);
    test::resize_window(*app_, *page_, size);
    EXPECT_EQ(test::layout_faults(*page_), ordered_json::array());
    page_->shot("left-out/counts-" + test::drive_kind_name({GetParam(), 0}) + "-" + size.name + "-home");
    page_->js("(" + documents_line + ").scrollIntoView({ block: 'center' }); return true;");
    page_->shot("left-out/counts-" + test::drive_kind_name({GetParam(), 0}) + "-" + size.name + "-scan");
  }
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, PageTwinsLeftOut, testing::Values(DriveKind::exfat), test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageTooLargeForFat, testing::Values(DriveKind::fat32), test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageTooLargeByWrite, testing::Values(DriveKind::exfat), test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageRefusedNames, testing::Values(DriveKind::exfat, DriveKind::fat32),
                         test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageEachDriveByItself, testing::Values(DriveKind::fat32), test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageNamesTheDriveHolds, testing::Values(DriveKind::exfat), test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageNothingPrunedForARefusedFile, testing::Values(DriveKind::tmpfs),
                         test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageLargeRecord, testing::Values(DriveKind::tmpfs), test::drive_kind_name);
INSTANTIATE_TEST_SUITE_P(Drives, PageLeftOutCounts, testing::Values(DriveKind::exfat, DriveKind::fat32),
                         test::drive_kind_name);

}  // namespace
}  // namespace qv
