// Renaming the backup folder only in capitals, through the real program at both window sizes, on
// an exFAT stick through FUSE (it takes both spellings for the one folder) and on tmpfs (it keeps
// them apart): the folder takes the new spelling with everything in it, later backups go on in it,
// and any answer to the click is in view.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "engine/backup_folder/backup_folder_lock.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/page/stick.h"
#include "fakes/setup/setup_page.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kNewSpelling = "quorvale backup";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class CaseRename : public testing::TestWithParam<std::tuple<DriveKind, WindowSize>> {
 protected:
  void SetUp() override {
    stick_ = std::make_unique<Stick>(world_, std::get<0>(GetParam()), 700);  // room for the 512 MiB kept free
    if (!stick_->mounted()) GTEST_SKIP() << stick_->why_not();
    write_test_file(world_.documents() / "a.txt", "first words");
    write_test_file(world_.documents() / "Photos/b.jpg", "a photo");
    world_.write_settings({{"freq", "manual"}});
    app_ = std::make_unique<AppUnderTest>(world_.env());
    page_ = std::make_unique<PageDriver>(*app_);
    keep_backup_in(*page_, stick_->path(), PageWorld::kBackupFolder);
    run_backup_from_home(*page_);
    resize_window(*app_, *page_, std::get<1>(GetParam()));
  }

  void rename_to(const std::string& name) {
    page_->click("Where it is kept", "#nav");
    page_->wait_for("document.querySelector('#renamefolder')");
    page_->type("#renamefolder", name);
    press(*page_, "#rename");
  }

  // Whether the element lies wholly inside the window.
  bool in_view(const std::string& selector) {
    return page_->js("const r = document.querySelector(" + json(selector).dump() +
                     ").getBoundingClientRect(); return r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;");
  }

  PageWorld world_;
  std::unique_ptr<Stick> stick_;
  std::unique_ptr<AppUnderTest> app_;
  std::unique_ptr<PageDriver> page_;
};

TEST_P(CaseRename, TheFolderTakesTheNewSpellingAndTheAnswerIsInView) {
  const auto before = contents_below(stick_->backup());
  ASSERT_FALSE(before.empty());

  // A job of another program holds the folder's lock: the refusal shows where the click was, in view.
  {
    const fs::path lock = stick_->backup() / std::string(kBackupFolderLockName);
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    rename_to(kNewSpelling);
    page_->wait_for("document.querySelector('#dest-msg.note.red')");
    EXPECT_EQ(page_->text("#dest-msg"), "The backup folder " + stick_->backup().string() +
                                            " is in use by another program or user of this Mac. Rename it once that is done.");
    EXPECT_TRUE(in_view("#dest-msg"));
    EXPECT_EQ(names_in(stick_->path()), std::set<std::string>{PageWorld::kBackupFolder});
    ::unlink(lock.c_str());  // as a holder leaves it
    ::close(held);
  }

  press(*page_, "#rename");
  page_->wait_for("document.querySelector('.layer')");
  EXPECT_TRUE(in_view(".layer .dialog-text"));
  EXPECT_EQ(page_->text(".layer .dialog-text"),
            "The backup folder is now " + (stick_->path() / kNewSpelling).string() + ".");
  dismiss_message(*page_, "");
  EXPECT_EQ(stored_settings(*page_)["dest"]["folder"], kNewSpelling);
  ASSERT_TRUE(stick_->read_from_the_drive());
  EXPECT_EQ(names_in(stick_->path()), std::set<std::string>{kNewSpelling});
  EXPECT_EQ(contents_below(stick_->path() / kNewSpelling), before);

  // The folder is still ours: the next backup goes on in it and copies nothing again.
  page_->click("Home", "#nav");
  run_backup_from_home(*page_);
  const json last = page_->js("return (await QvShell.invoke('history'))[0]");
  EXPECT_EQ(last["ok"], true) << last;
  EXPECT_EQ(last["files_new"], 0) << last;
  EXPECT_EQ(names_in(stick_->path()), std::set<std::string>{kNewSpelling});
  EXPECT_EQ(page_->faults(), json::array());
}

// A rename cut short between its two steps leaves the folder under the temporary name, and maybe an
// empty claim at the name: the next backup puts it back under the name the settings hold and goes
// on in it.
TEST_P(CaseRename, ARenameCutShortIsFinishedByTheNextBackup) {
  const auto before = contents_below(stick_->backup());
  fs::rename(stick_->backup(), stick_->path() / ".quorvale-respelling");
  fs::create_directory(stick_->backup());  // the second step's claim, empty
  write_test_file(world_.documents() / "c.txt", "new words");
  page_->click("Home", "#nav");
  run_backup_from_home(*page_);
  const json last = page_->js("return (await QvShell.invoke('history'))[0]");
  EXPECT_EQ(last["files_new"], 1) << last;
  EXPECT_EQ(names_in(stick_->path()), std::set<std::string>{PageWorld::kBackupFolder});
  auto after = contents_below(stick_->backup());
  after.erase("Documents/c.txt");
  EXPECT_EQ(after, before);
  EXPECT_EQ(page_->faults(), json::array());
}

std::string case_name(const testing::TestParamInfo<std::tuple<DriveKind, WindowSize>>& info) {
  const DriveKind kind = std::get<0>(info.param);
  return std::string(kind == DriveKind::exfat ? "ExfatThroughFuse" : "Tmpfs") + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(DrivesAndSizes, CaseRename,
                         testing::Combine(testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                                          testing::ValuesIn(kWindowSizes)),
                         case_name);

}  // namespace
}  // namespace qv::test
