// A stick with its lock switch on (mounted read-only), through the real program: the backup fails,
// nothing on the stick changes, and Home and History say so in plain words.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/page/stick.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::DriveKind;
using test::PageWorld;

constexpr const char* kLocked =
    "Stick is locked (read-only), so nothing could be saved on it. Unlock it, then click Back up now.";

class LockedStick : public testing::TestWithParam<DriveKind> {
 protected:
  void SetUp() override {
    stick_ = std::make_unique<test::Stick>(world_, GetParam(), 700);  // room for the 512 MiB kept free
    if (!stick_->mounted()) GTEST_SKIP() << stick_->why_not();
    world_.write_settings({{"freq", "manual"}});
    app_ = std::make_unique<test::AppUnderTest>(world_.env());
    page_ = std::make_unique<test::PageDriver>(*app_);
  }

  // Clicks Back up now and waits for Home to tell of the failed run; gives Home's words.
  std::string failed_backup() {
    page_->click("Back up now", "#hdract");
    page_->wait_for("document.querySelector('main').innerText.includes('The last backup did not finish')");
    return page_->text("main");
  }

  void expect_told_in_history() {
    const ordered_json last = page_->js("return (await QvShell.invoke('history'))[0]");
    EXPECT_EQ(last["ok"], false);
    EXPECT_EQ(last["message"], kLocked);
    page_->click("History", "#nav");
    page_->wait_for("document.querySelector('main').innerText.includes('is locked (read-only)')");
    EXPECT_EQ(page_->text("main").find("os error"), std::string::npos) << page_->text("main");
  }

  PageWorld world_;
  std::unique_ptr<test::Stick> stick_;
  std::unique_ptr<test::AppUnderTest> app_;
  std::unique_ptr<test::PageDriver> page_;
};

// A backup with new and changed files onto the stick it went to before, now locked.
TEST_P(LockedStick, ABackupOntoItFailsInPlainWordsAndChangesNothing) {
  test::write_test_file(world_.documents() / "a.txt", "first words");
  test::keep_backup_in(*page_, stick_->path(), PageWorld::kBackupFolder);
  test::run_backup_from_home(*page_);
  ASSERT_TRUE(stick_->lock());
  const auto before = test::contents_below(stick_->path());
  ASSERT_FALSE(before.empty());
  test::write_test_file(world_.documents() / "a.txt", "changed words");
  test::write_test_file(world_.documents() / "b.txt", "new words");

  const std::string home = failed_backup();
  EXPECT_NE(home.find(kLocked), std::string::npos) << home;
  EXPECT_EQ(home.find("os error"), std::string::npos) << home;
  expect_told_in_history();
  EXPECT_EQ(test::contents_below(stick_->path()), before);
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// A first backup onto a locked stick, where not even the backup folder can be made.
TEST_P(LockedStick, AFirstBackupOntoItFailsInPlainWords) {
  test::write_test_file(world_.documents() / "a.txt", "first words");
  test::keep_backup_in(*page_, stick_->path(), PageWorld::kBackupFolder);
  fs::remove_all(stick_->backup());
  ASSERT_TRUE(stick_->lock());

  const std::string home = failed_backup();
  EXPECT_NE(home.find(kLocked), std::string::npos) << home;
  expect_told_in_history();
  EXPECT_EQ(test::files_below(stick_->path()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(stick_->backup()));
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

// Unlocked after the failed backup: Home tells that backup in the past, never the stick as locked,
// and offers to back up; a backup from there saves the files.
TEST_P(LockedStick, OnceUnlockedHomeTellsTheLockInThePast) {
  test::write_test_file(world_.documents() / "a.txt", "first words");
  test::keep_backup_in(*page_, stick_->path(), PageWorld::kBackupFolder);
  test::run_backup_from_home(*page_);
  ASSERT_TRUE(stick_->lock());
  test::write_test_file(world_.documents() / "a.txt", "changed words");
  EXPECT_NE(failed_backup().find(kLocked), std::string::npos);

  ASSERT_TRUE(stick_->unlock());
  // Away from Home while the page's overview tick comes round, then back.
  page_->click("History", "#nav");
  page_->wait_for("document.querySelector('#histcard') && !document.querySelector('#histcard').innerText.includes('Loading')");
  page_->run_page_timers();
  page_->click("Home", "#nav");
  const std::string told = "Stick was locked (read-only) at the last backup (";
  page_->wait_for("document.querySelector('#hero') && document.querySelector('#hero').innerText.includes(" +
                  ordered_json(told).dump() + ")");
  const std::string hero = page_->text("#hero");
  EXPECT_NE(hero.find("), so nothing could be saved on it. It is unlocked now: click Back up now."), std::string::npos)
      << hero;
  EXPECT_EQ(hero.find("is locked"), std::string::npos) << hero;
  EXPECT_EQ(hero.find("Unlock it"), std::string::npos) << hero;
  for (const test::WindowSize& size : test::kWindowSizes) {
    test::resize_window(*app_, *page_, size);
    EXPECT_EQ(test::layout_faults(*page_), ordered_json::array()) << size.name;
    page_->shot(std::string("unlocked-stick-") + size.name);
  }

  page_->click("Back up now", "#hero");
  page_->wait_for("document.querySelector('#hero') && document.querySelector('#hero').innerText.includes('Your files are protected')");
  EXPECT_EQ(test::read_test_file(stick_->backup() / "Documents" / "a.txt"), "changed words");
  EXPECT_EQ(page_->faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Drives, LockedStick, testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                         test::drive_kind_name);

}  // namespace
}  // namespace qv
