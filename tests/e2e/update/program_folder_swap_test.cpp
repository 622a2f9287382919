// An update's install and its undo at start meet starts of the real program: every name of the
// program's folder ends wholly old or wholly new, all of them together, and nothing outside the
// folder changes. The install is the program's own (qv-test-install), stopped between its steps
// through QV_TEST_INSTALL_PAUSES, and killed there as a power cut would stop it.
#include <future>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/common/other_local_user.h"
#include "fakes/engine/small_mount.h"
#include "fakes/shell/app_under_test.h"
#include "fakes/updates/install_run.h"
#include "fakes/updates/program_folder_world.h"
#include "fakes/updates/step_pauses.h"
#include "updates/install_pauses.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ProgramFolderWorld;

// The real program started from the world's folder, as another user of the computer would: each
// start has a home folder of its own.
std::unique_ptr<test::AppUnderTest> start(const ProgramFolderWorld& world,
                                          const std::map<std::string, std::string>& env = {}) {
  return std::make_unique<test::AppUnderTest>(test::merged_env(world.env(), env), world.program());
}

// The update's status, as the page reads it.
nlohmann::ordered_json update_status(test::AppUnderTest& app) {
  return app.run_js("return (await QvShell.invoke('overview')).update");
}

// A start that changes no name of the program's folder and ends with an error: its message.
std::string start_changing_nothing(const ProgramFolderWorld& world) {
  const auto names = world.names();
  auto app = start(world);
  EXPECT_EQ(world.names(), names);
  const auto status = update_status(*app);
  EXPECT_EQ(status["state"], "error");
  return status["message"];
}

// What a power cut leaves: the install stopped before `step` and killed there.
void cut_install_before(const ProgramFolderWorld& world, const std::string& step) {
  test::StepPauses pauses(world.pauses() / ("cut before " + step));
  test::InstallRun install(world.program(), world.update(), pauses.folder());
  ASSERT_TRUE(pauses.run_to(step));
  install.kill_now();
}

fs::path staging_folder(const ProgramFolderWorld& world) {
  for (const auto& entry : fs::directory_iterator(world.folder()))
    if (entry.path().filename().string().starts_with(".quorvale-update-")) return entry.path();
  return {};
}

std::map<std::string, std::string> with_left(std::map<std::string, std::string> names, const fs::path& left) {
  names[left.filename().string()] = "left";
  return names;
}

TEST(ProgramFolderSwap, AStartDuringAnInstallLeavesTheInstallToFinish) {
  ProgramFolderWorld world;
  const auto outside = world.outside();
  test::StepPauses pauses(world.pauses() / "install");
  test::InstallRun install(world.program(), world.update(), pauses.folder());
  ASSERT_TRUE(pauses.run_to("move qv-phone"));  // the resources are new; the helper and the program still old

  auto app = start(world);
  EXPECT_NE(update_status(*app)["state"], "error");
  pauses.let_go();
  const auto outcome = install.finish();
  EXPECT_EQ(outcome.status, 0) << outcome.said;
  EXPECT_EQ(world.names(), ProgramFolderWorld::every_name("new"));
  EXPECT_EQ(world.outside(), outside);
}

TEST(ProgramFolderSwap, TwoStartsAfterACutShortInstallPutTheOldFilesBackOnce) {
  ProgramFolderWorld world;
  const auto outside = world.outside();
  cut_install_before(world, "move quorvale-backup");
  ASSERT_EQ(world.names()["qv-phone"], "new");

  // The first start stops while it puts the old files back; the second starts meanwhile.
  test::StepPauses first_pauses(world.pauses() / "first start");
  auto first = std::async(std::launch::async, [&] {
    return start(world, {{kInstallPausesVariable, first_pauses.folder().string()}});
  });
  ASSERT_TRUE(first_pauses.run_to("put back qv-phone"));
  auto second = start(world);
  EXPECT_EQ(world.names()["qv-phone"], "new") << "the second start left the undo to the first";
  first_pauses.let_go();
  auto first_app = first.get();

  EXPECT_EQ(world.names(), ProgramFolderWorld::every_name("old"));
  EXPECT_EQ(world.outside(), outside);
  EXPECT_NE(update_status(*first_app)["state"], "error");
  EXPECT_NE(update_status(*second)["state"], "error");
}

TEST(ProgramFolderSwap, AStagingFolderWhoseOldFilesAreALinkElsewhereIsNeverFollowed) {
  ProgramFolderWorld world;
  cut_install_before(world, "move Resources");  // the list is written; nothing is moved yet
  const fs::path staging = staging_folder(world);
  ASSERT_FALSE(staging.empty());
  fs::remove(staging / "old");
  fs::create_directory_symlink(world.elsewhere(), staging / "old");
  const auto outside = world.outside();
  const auto staged = test::everything_below(staging);

  auto app = start(world);
  EXPECT_EQ(world.names(), with_left(ProgramFolderWorld::every_name("old"), staging));
  EXPECT_EQ(world.outside(), outside);
  EXPECT_EQ(test::everything_below(staging), staged);
  const auto status = update_status(*app);
  EXPECT_EQ(status["state"], "error");
  EXPECT_EQ(status["message"], "An update that was cut short was left as it is: " + (staging / "old").string() +
                                   " is not what this program puts there, so nothing was taken from it.");
}

// The list is written whole, and synced, before the first move: one cut short is one the power cut
// while it was written, and no name has moved yet. The staging folder goes, and every name stays old.
TEST(ProgramFolderSwap, AListCutShortIsUndoneFromTheOldFilesKeptAside) {
  ProgramFolderWorld world;
  const auto outside = world.outside();
  cut_install_before(world, "move Resources");
  const fs::path staging = staging_folder(world);
  ASSERT_FALSE(staging.empty());
  fs::resize_file(staging / "names", std::string_view("Resources/1", 11).size());  // the power went while it was written

  auto app = start(world);
  EXPECT_EQ(world.names(), ProgramFolderWorld::every_name("old"));
  EXPECT_EQ(world.outside(), outside);
  EXPECT_NE(update_status(*app)["state"], "error");
}

// Another user of the computer can read the program's folder and holds the kernel's lock on it:
// an install goes on all the same, and so does the undo of one that was cut short.
TEST(ProgramFolderSwap, AnotherUsersLockOnTheProgramFolderStopsNoInstallNorUndo) {
  test::OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  ProgramFolderWorld world;
  test::let_every_user_reach(world.folder(), world.root());
  std::string said;
  const auto held = other.hold_lock_on(world.folder(), &said);
  ASSERT_TRUE(held) << said;
  const auto outside = world.outside();

  test::InstallRun install(world.program(), world.update());
  const auto outcome = install.finish();
  EXPECT_EQ(outcome.status, 0) << outcome.said;
  EXPECT_EQ(world.names(), ProgramFolderWorld::every_name("new"));

  world.lay_out_old_program();
  cut_install_before(world, "move quorvale-backup");
  ASSERT_EQ(world.names()["qv-phone"], "new");
  auto app = start(world);
  EXPECT_EQ(world.names(), ProgramFolderWorld::every_name("old"));
  EXPECT_EQ(world.outside(), outside);
  EXPECT_NE(update_status(*app)["state"], "error");
}

// After an install cut short once every name held its new file, the user puts resources of their
// own at that name: a start takes nothing of them and puts nothing over them, puts every other
// name back, keeps the old resources and says which name and where.
TEST(ProgramFolderSwap, AStartLeavesTheUsersFileAtANameAndSaysWhereTheOldOneIs) {
  ProgramFolderWorld world;
  const auto outside = world.outside();
  cut_install_before(world, "remove the list");
  const fs::path staging = staging_folder(world);
  ASSERT_FALSE(staging.empty());
  fs::remove(world.folder() / "Resources");
  test::write_test_file(world.folder() / "Resources", "the user's resources\n");

  auto app = start(world);
  auto expected = with_left(ProgramFolderWorld::every_name("old"), staging);
  expected["Resources"] = "other";
  EXPECT_EQ(world.names(), expected);
  EXPECT_EQ(test::read_test_file(world.folder() / "Resources"), "the user's resources\n");
  EXPECT_EQ(test::read_test_file(staging / "old" / "Resources"), "old resources\n");
  EXPECT_EQ(world.outside(), outside);
  const auto status = update_status(*app);
  EXPECT_EQ(status["state"], "error");
  EXPECT_EQ(status["message"], "An update that was cut short could not be wholly undone: Resources holds what the "
                               "update did not put there, so it was left as it is. The old Resources is kept in " +
                                   (staging / "old").string() + ".");
}

// Another user who can write the program's folder puts what is not ours at the install lock's
// name after an install was cut short: a start neither waits on it nor changes anything, and says
// in plain words why the update could not be undone; an install says the same.
TEST(ProgramFolderSwap, WhatAnotherUserPutsAtTheInstallLocksNameIsToldNeverTaken) {
  test::OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  struct Case {
    const char* name;
    std::vector<std::string> making;  // run as the other user, with the lock's path after
  };
  for (const Case& c : std::vector<Case>{{"a pipe", {"/usr/bin/mkfifo"}},
                                         {"a link to /dev/zero", {"/bin/ln", "-s", "/dev/zero"}},
                                         {"a folder", {"/bin/mkdir"}},
                                         {"a file of theirs", {"/usr/bin/touch"}}}) {
    SCOPED_TRACE(c.name);
    ProgramFolderWorld world;
    cut_install_before(world, "move quorvale-backup");
    test::let_every_user_reach(world.folder(), world.root());
    fs::permissions(world.folder(), fs::perms::all);
    const fs::path lock = world.folder() / ".quorvale-install-lock";
    fs::remove(lock);  // the killed install's own
    std::vector<std::string> making = c.making;
    making.push_back(lock.string());
    std::string said;
    ASSERT_EQ(other.run(making, &said), 0) << said;
    const auto names = world.names();
    const auto outside = world.outside();

    const std::string told = "An update that was cut short could not be undone: " + lock.string() +
                             " is not this program's own lock: another user or program put it there, so no update "
                             "can be put in place or taken back until it is removed.";
    EXPECT_EQ(start_changing_nothing(world), told);

    const auto install = test::InstallRun(world.program(), world.update()).finish();
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(install.said, told);
    EXPECT_EQ(world.names(), names);
    EXPECT_EQ(world.outside(), outside);
  }
}

// Held before: a kill before any step of an install, then a start, leaves every name old (or, once
// the list is gone, every name new).
TEST(ProgramFolderSwap, AnInstallKilledBeforeAnyStepIsWholeAfterTheNextStart) {
  struct Case {
    const char* step;
    const char* after;
  };
  for (const Case& c : {Case{"undo what an earlier install left", "old"}, Case{"make the staging folder", "old"},
                        Case{"write the new files", "old"}, Case{"write the list", "old"},
                        Case{"move Resources", "old"}, Case{"move qv-phone", "old"},
                        Case{"move quorvale-backup", "old"}, Case{"remove the list", "old"},
                        Case{"remove the staging folder", "new"}}) {
    SCOPED_TRACE(c.step);
    ProgramFolderWorld world;
    const auto outside = world.outside();
    cut_install_before(world, c.step);
    auto app = start(world);
    EXPECT_EQ(world.names(), ProgramFolderWorld::every_name(c.after));
    EXPECT_EQ(world.outside(), outside);
    EXPECT_NE(update_status(*app)["state"], "error");
  }
}

// Held before: a start from a read-only program folder goes on and changes nothing, and so does an
// install there.
TEST(ProgramFolderSwap, AReadOnlyProgramFolderStartsAndStaysAsItIs) {
  ProgramFolderWorld world;
  test::SmallMount drive(world.folder(), "64m");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root";
  world.lay_out_old_program();
  cut_install_before(world, "move quorvale-backup");
  ASSERT_TRUE(drive.remount_read_only());
  const auto names = world.names();
  const auto outside = world.outside();

  const std::string said = start_changing_nothing(world);
  EXPECT_THAT(said, testing::StartsWith("An update that was cut short could not be undone: could not put the old "
                                        "Resources back ("));

  test::InstallRun install(world.program(), world.update());
  const auto outcome = install.finish();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.said, said);
  EXPECT_EQ(world.names(), names);
  EXPECT_EQ(world.outside(), outside);
}

}  // namespace
}  // namespace qv
