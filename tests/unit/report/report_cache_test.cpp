#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/flags.h"
#include "fakes/app/command_harness.h"
#include "fakes/report/fake_report_clock.h"
#include "fakes/report/report_computer.h"
#include "report/report_command.h"
#include "report/report_phones.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// "made" follows the fake wall clock, so a rebuilt report shows the time it was built.
class ReportCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_report();
    set_report_phone_source({});
    pc_.file("Documents/a.txt", 10);
    pc_.settings([](Settings&) {});
  }
  void TearDown() override {
    forget_report();
    set_report_phone_source({});
  }

  int64_t made(bool force = false) { return data_report(force, state_, clock_)["made"].get<int64_t>(); }

  test::ReportComputer pc_;
  test::FakeReportClock clock_;
  AppState state_ = new_app_state();
};

TEST_F(ReportCacheTest, ReusedFor599SecondsThenBuiltAgain) {
  auto first = data_report(false, state_, clock_);
  const int64_t built = first["made"].get<int64_t>();
  clock_.advance(599s);
  EXPECT_EQ(data_report(false, state_, clock_), first);  // identical, "made" included
  clock_.advance(1s);
  EXPECT_EQ(made(), built + 600);
  EXPECT_EQ(made(), built + 600);  // the new one is cached in turn
}

TEST_F(ReportCacheTest, ForceASettingsWriteOrAForgetBuildsAgain) {
  const int64_t built = made();
  clock_.advance(10s);
  EXPECT_EQ(made(/*force=*/true), built + 10);
  clock_.advance(10s);
  EXPECT_EQ(made(), built + 10);

  ASSERT_EQ(update_settings([](Settings& s) { s.cloud_fetch = false; }), std::nullopt);
  EXPECT_EQ(made(), built + 20);
  clock_.advance(10s);
  forget_report();  // as a backup or a phone backup does when it ends
  EXPECT_EQ(made(), built + 30);
}

// What a report says of the backup's place holds only while the place is as it was: a drive pulled
// out or plugged back in builds it again.
TEST_F(ReportCacheTest, ADriveThatWentOrCameBackBuildsAgain) {
  const auto drive = pc_.add_drive("Blue");
  const auto away = pc_.volumes().parent_path() / (pc_.volumes().filename().string() + "-away");
  pc_.settings([&](Settings& s) { s.dest = Dest{drive.string(), "removable", "Blue", "Backup"}; });
  const int64_t built = made();
  clock_.advance(10s);
  EXPECT_EQ(made(), built);

  std::filesystem::rename(drive, away);
  EXPECT_EQ(data_report(false, state_, clock_)["backup"]["present"], false);
  EXPECT_EQ(made(), built + 10);
  clock_.advance(10s);
  EXPECT_EQ(made(), built + 10);

  std::filesystem::rename(away, drive);
  EXPECT_EQ(data_report(false, state_, clock_)["backup"]["present"], true);
  EXPECT_EQ(made(), built + 20);
}

// The count of the next backup follows the plan's folders: an entry added, removed or renamed in
// any of them, however deep, or a source folder that comes, builds again; an unchanged plan does not.
TEST_F(ReportCacheTest, AFolderOfThePlanThatChangedBuildsAgain) {
  const auto drive = pc_.add_drive("Blue");
  pc_.file("Documents/Letters/2024/a.txt", 10);
  pc_.settings([&](Settings& s) {
    s.mode = "pick";
    s.picked = {"Documents"};
    s.extra = {(pc_.home() / "Later").string()};
    s.dest = Dest{drive.string(), "removable", "Blue", "Backup"};
  });
  const auto next_files = [&] { return data_report(false, state_, clock_)["backup"]["next_files"].get<int>(); };
  const std::vector<std::function<void()>> changes = {
      [&] { pc_.file("Documents/Letters/2024/b.txt", 10); },
      [&] { std::filesystem::rename(pc_.home() / "Documents/Letters/2024/b.txt", pc_.home() / "Documents/Letters/2024/c.txt"); },
      [&] { std::filesystem::remove(pc_.home() / "Documents/a.txt"); },
      [&] { pc_.file("Later/d.txt", 10); },
  };
  const int counts[] = {3, 3, 2, 3};
  EXPECT_EQ(next_files(), 2);
  int64_t built = made();
  for (size_t i = 0; i < changes.size(); ++i) {
    clock_.advance(10s);
    EXPECT_EQ(made(), built) << i;  // nothing changed since
    changes[i]();
    EXPECT_EQ(next_files(), counts[i]) << i;
    EXPECT_EQ(made(), built + 10) << i;
    built = made();
  }
}

TEST_F(ReportCacheTest, AFailedBuildKeepsTheCachedReport) {
  auto first = data_report(false, state_, clock_);
  set_report_phone_source([]() -> std::vector<ReportPhone> { throw std::runtime_error("the phone list broke"); });
  test::CommandHarness commands(state_);
  auto refused = commands.call("data_report", {{"force", true}});
  EXPECT_EQ(refused.refusal(), "The command stopped unexpectedly: the phone list broke");
  set_report_phone_source({});
  EXPECT_EQ(data_report(false, state_, clock_), first);
}

TEST_F(ReportCacheTest, TheCommandAnswersTheReportAndReadsTheJobRecord) {
  {
    std::lock_guard lock(state_.job->mutex);
    state_.job->value.running = true;
  }
  test::CommandHarness commands(state_);
  auto reply = commands.call("data_report", {{"force", false}});
  ASSERT_TRUE(reply.ok) << reply.refusal();
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply.value.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"made", "seconds", "total_files", "total_bytes", "backup", "lines"}));
  EXPECT_EQ(reply.value["lines"][0]["title"], "Documents");
  EXPECT_EQ(reply.value["lines"].back()["section"], "note");

  auto bad = commands.call("data_report", {{"force", "yes"}});
  EXPECT_FALSE(bad.ok);
}

}  // namespace
}  // namespace qv
