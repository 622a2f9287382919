/*
 * Drives report_add_folder and set_cloud_fetch, directly and through the command table, and reads
 * the outcome back from the saved settings. Both return std::nullopt on success and a text to show
 * on failure. A change of settings also drops the cached report, so the fixture caches an empty
 * one before each test to make that visible.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/flags.h"
#include "fakes/app/command_harness.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/report/report_computer.h"
#include "report/report.h"
#include "report/report_actions.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class ReportActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_.folder("Music/Live");
    fs::create_directories(elsewhere_.path() / "Projects");
    // This disk tells letter case apart; a twin stands for the same folder written in capitals.
    fs::create_directories(elsewhere_.path() / "PROJECTS");
    // Without a cached report at the start, the checks that it was dropped would pass without
    // proving anything.
    store_report(std::make_shared<const Report>(), std::chrono::steady_clock::now());
  }
  // The cached report outlives the fixture, so it is cleared for the next test.
  void TearDown() override { forget_report(); }

  std::string home(const std::string& rel) const { return (pc_.home() / rel).string(); }

  test::ReportComputer pc_;
  test::TempFolder elsewhere_{"qv-elsewhere"};
};

TEST_F(ReportActionsTest, AddsAFolderToPickedOrExtra) {
  const std::string projects = (elsewhere_.path() / "Projects").string();
  const std::string drive = pc_.add_drive("Passport").string();
  struct Case {
    std::string mode;
    Strings picked, extra;  // before
    std::string path;
    Strings picked_after, extra_after;
  };
  // In mode "pick", spelled exactly so, a folder directly in the home folder goes into picked by
  // its name, without a trailing slash. Deeper folders, folders elsewhere and the other modes
  // tried here go into extra with the path as given. Entries are matched without regard to letter
  // case, but in extra a trailing slash makes a separate entry.
  const Case cases[] = {
      {"pick", {"Documents"}, {}, home("Music"), {"Documents", "Music"}, {}},
      {"pick", {}, {}, home("Music") + "/", {"Music"}, {}},
      {"pick", {"MUSIC"}, {}, home("Music"), {"MUSIC"}, {}},
      {"pick", {}, {}, home("Music/Live"), {}, {home("Music/Live")}},
      {"all", {}, {}, home("Music"), {}, {home("Music")}},
      {"Pick", {}, {}, home("Music"), {}, {home("Music")}},
      {"pick", {}, {}, projects, {}, {projects}},
      {"all", {}, {}, drive, {}, {drive}},
      {"all", {}, {"/X"}, projects + "/", {}, {"/X", projects + "/"}},
      {"all", {}, {projects}, projects + "/", {}, {projects, projects + "/"}},
      {"all", {}, {projects}, elsewhere_.path().string() + "/PROJECTS", {}, {projects}},
  };
  for (const auto& c : cases) {
    pc_.settings([&](Settings& s) {
      s.mode = c.mode;
      s.picked = c.picked;
      s.extra = c.extra;
    });
    // A successful add drops the cached report, so each case needs a new one.
    store_report(std::make_shared<const Report>(), std::chrono::steady_clock::now());
    EXPECT_EQ(report_add_folder(c.path), std::nullopt) << c.path;
    Settings after = load_settings();
    EXPECT_EQ(after.picked, c.picked_after) << c.mode << " " << c.path;
    EXPECT_EQ(after.extra, c.extra_after) << c.mode << " " << c.path;
    EXPECT_EQ(cached_report(), std::nullopt) << c.path;
  }
}

TEST_F(ReportActionsTest, AFolderThatIsGoneChangesNothing) {
  EXPECT_EQ(report_add_folder(home("Vanished")), "That folder is not there any more.");
  // The length of 7 keeps the zero byte inside the string; without it the path would end at /tmp,
  // a folder that exists.
  EXPECT_EQ(report_add_folder(std::string("/tmp\0/x", 7)), "That folder is not there any more.");
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_NE(cached_report(), std::nullopt);
}

TEST_F(ReportActionsTest, SwitchesDownloadingOnAndOff) {
  pc_.settings([](Settings& s) { s.cloud_fetch = true; });
  EXPECT_EQ(set_cloud_fetch(false), std::nullopt);
  EXPECT_FALSE(load_settings().cloud_fetch);
  EXPECT_EQ(cached_report(), std::nullopt);
  EXPECT_EQ(set_cloud_fetch(true), std::nullopt);
  EXPECT_TRUE(load_settings().cloud_fetch);
}

TEST_F(ReportActionsTest, ASettingsFileThatCannotBeWrittenGivesTheSystemsText) {
  test::TempFolder blocked("qv-blocked");
  std::ofstream(blocked.path() / "file") << "x";
  // The data folder's parent is a regular file, so nothing can be created below it and the system
  // answers ENOTDIR, number 20.
  test::ScopedEnv data_dir("QV_APP_DATA_DIR", (blocked.path() / "file" / "data").string());
  EXPECT_EQ(set_cloud_fetch(true), "Not a directory (os error 20)");
  EXPECT_EQ(report_add_folder(home("Music")), "Not a directory (os error 20)");
  // The cached report is dropped even when saving the settings failed.
  EXPECT_EQ(cached_report(), std::nullopt);
}

TEST_F(ReportActionsTest, ThroughTheCommandTable) {
  pc_.settings([](Settings& s) { s.mode = "pick"; });
  test::CommandHarness commands;
  auto added = commands.call("report_add_folder", {{"path", home("Music")}});
  EXPECT_TRUE(added.ok);
  // A command that succeeds with nothing to tell has null as its value.
  EXPECT_EQ(added.value, nullptr);
  EXPECT_EQ(commands.call("report_add_folder", {{"path", home("Nope")}}).refusal(),
            "That folder is not there any more.");
  auto fetch = commands.call("set_cloud_fetch", {{"on", false}});
  EXPECT_TRUE(fetch.ok);
  Settings after = load_settings();
  EXPECT_EQ(after.picked, Strings{"Music"});
  EXPECT_FALSE(after.cloud_fetch);
}

}  // namespace
}  // namespace qv
