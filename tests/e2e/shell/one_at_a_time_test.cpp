// One at a time across processes: one program per user, and one job per backup folder, whichever
// program runs it; and only this user can take those locks, so another local user (made here) who
// holds the kernel's lock on what they can read stops nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/file_descriptor.h"
#include "common/process_runner.h"
#include "engine/backup_folder/backup_folder_lock.h"
#include "fakes/common/build_folders.h"
#include "fakes/common/eventually.h"
#include "fakes/common/other_local_user.h"
#include "fakes/common/scoped_env.h"
#include "fakes/engine/small_mount.h"
#include "fakes/page/page_world.h"
#include "fakes/shell/app_under_test.h"
#include "fakes/updates/program_folder_world.h"
#include "shell/one_program.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::AppUnderTest;
using test::eventually;
using test::PageWorld;

bool brought_forward_times(AppUnderTest& app, int times) { return app.window()["brought_forward"] == times; }

ordered_json job_status(AppUnderTest& app) { return app.run_js("return await QvShell.invoke('job_status');"); }

ordered_json job_when_ended(AppUnderTest& app) {
  ordered_json status;
  EXPECT_TRUE(eventually([&] {
    status = job_status(app);
    return !status["job"]["running"].get<bool>();
  }));
  return status["job"];
}

ordered_json history(AppUnderTest& app) { return app.run_js("return await QvShell.invoke('history');"); }

std::string in_use_text(const fs::path& folder) {
  return "The backup could not start: the backup folder " + folder.string() +
         " is in use by another program or user of this Mac. Try again once it is done.";
}

// One file to back up into a folder a backup left, with a daily plan: the next round starts a backup.
void lay_out_a_due_backup(const PageWorld& world) {
  test::write_test_file(world.documents() / "PC notes.txt", "notes\n");
  world.write_settings({{"freq", "daily"}});
  world.keep_backup_folder_as_ours();
}

// The world's folder, which holds everything the program may touch.
fs::path root_of(const PageWorld& world) { return world.data_dir().parent_path(); }

TEST(OneAtATime, ASecondStartBringsTheRunningProgramForwardAndEnds) {
  PageWorld world;
  test::write_test_file(world.documents() / "PC notes.txt", "notes\n");
  world.write_settings({{"freq", "manual"}});
  AppUnderTest app(world.env());

  const AppUnderTest::Ended second = app.start_again();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(eventually([&] { return brought_forward_times(app, 1); }));

  // The program that runs is the only one: its backup runs once.
  EXPECT_EQ(app.run_js("return await QvShell.invoke('start_backup');"), nullptr);
  const ordered_json job = job_when_ended(app);
  EXPECT_EQ(job["error"], nullptr) << job.dump();
  const ordered_json runs = history(app);
  ASSERT_EQ(runs.size(), 1u) << runs.dump();
  EXPECT_EQ(runs[0]["files_new"], 1);

  // A program that was killed leaves its socket behind: the next start runs, and is found in turn.
  app.kill_program();
  AppUnderTest next(world.env());
  EXPECT_EQ(next.start_again().status, 0);
  EXPECT_TRUE(eventually([&] { return brought_forward_times(next, 1); }));
  EXPECT_EQ(next.close(), 0);
}

TEST(OneAtATime, AStartThatFindsTheProgramSilentEndsWithOneSentence) {
  test::TempFolder home("qv-silent");
  const fs::path data = home / "data";
  fs::create_directories(data);
  // Held as a running program holds it, with nobody answering at its socket.
  const FileDescriptor lock(::open((data / kOneProgramLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  test::ScopedEnv h("HOME", home.path().string());
  test::ScopedEnv d("QV_APP_DATA_DIR", data.string());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  ProgramRun run;
  run.program = test::program_folder() + "/quorvale-backup";
  run.map_system_root = false;
  const ProgramResult ended = run_program(run);
  ASSERT_TRUE(ended.started);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_EQ(ended.err, std::string(kRunningProgramSilentText) + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1) << "nothing but the lock is written";
}

// Two programs of one user with data folders of their own (or two users) back up into one folder:
// the second job is refused while the first holds the folder, and no file is copied twice.
TEST(OneAtATime, TwoProgramsAskedToBackUpIntoOneFolderRunOneJob) {
  PageWorld world;
  test::write_test_file(world.documents() / "film.mov", std::string(48 << 20, 'f'));  // copied in many steps
  for (int i = 0; i < 20; ++i) test::write_test_file(world.documents() / ("note " + std::to_string(i) + ".txt"), "n\n");
  world.write_settings({{"freq", "manual"}});
  test::TempFolder other_data("qv-other-data");
  fs::copy_file(world.data_dir() / "settings.json", other_data / "settings.json");
  AppUnderTest first(world.env());
  AppUnderTest second(test::merged_env({{"QV_APP_DATA_DIR", other_data.path().string()}, {"HOME", first.home().string()}},
                                       world.env()));

  first.run_js("const started = QvShell.invoke('start_backup'); const paused = QvShell.invoke('pause_job', { on: true });"
               "await started; await paused; return true;");
  ASSERT_TRUE(eventually([&] {
    const ordered_json status = job_status(first);
    return status["job"]["running"] == true && status["progress"]["paused"] == true;
  }));

  EXPECT_EQ(second.run_js("return await QvShell.invoke('start_backup');"), nullptr);
  const ordered_json refused = job_when_ended(second);
  EXPECT_EQ(refused["error"], in_use_text(world.backup_folder())) << refused.dump();
  const ordered_json kept = history(second);
  ASSERT_EQ(kept.size(), 1u) << kept.dump();
  EXPECT_EQ(kept[0]["ok"], false);
  EXPECT_EQ(kept[0]["message"], in_use_text(world.backup_folder())) << "a backup that could not start is kept";

  first.run_js("await QvShell.invoke('pause_job', { on: false }); return true;");
  const ordered_json finished = job_when_ended(first);
  ASSERT_EQ(finished["error"], nullptr) << finished.dump();
  EXPECT_EQ(finished["result"]["files_new"], 21);
  EXPECT_EQ(finished["result"]["files_changed"], 0);
  EXPECT_FALSE(fs::exists(world.backup_folder() / "Older copies")) << "a file was copied twice";

  // Once the first job has ended, the folder takes the second program's job.
  EXPECT_EQ(second.run_js("return await QvShell.invoke('start_backup');"), nullptr);
  const ordered_json after = job_when_ended(second);
  EXPECT_EQ(after["error"], nullptr) << after.dump();
  EXPECT_EQ(after["result"]["files_new"], 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(world.backup_folder() / std::string(kBackupFolderLockName))));
}

// Drives are readable by all: another user holds the kernel's lock on the backup folder. Backing
// up now and the schedule both go on, into the folder, as if they were not there.
TEST(OneAtATime, AnotherUsersLockOnTheBackupFolderStopsNoBackup) {
  test::OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  PageWorld world;
  lay_out_a_due_backup(world);
  test::let_every_user_reach(world.backup_folder(), root_of(world));
  std::string said;
  const auto held = other.hold_lock_on(world.backup_folder(), &said);
  ASSERT_TRUE(held) << said;
  const auto outside = test::everything_below(world.drive(), world.backup_folder());

  AppUnderTest app(world.env());
  EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
  const ordered_json scheduled = job_when_ended(app);
  EXPECT_EQ(scheduled["error"], nullptr) << scheduled.dump();
  EXPECT_EQ(scheduled["result"]["files_new"], 1) << scheduled.dump();
  EXPECT_EQ(app.run_js("return await QvShell.invoke('start_backup');"), nullptr);
  const ordered_json now = job_when_ended(app);
  EXPECT_EQ(now["error"], nullptr) << now.dump();
  const ordered_json runs = history(app);
  ASSERT_EQ(runs.size(), 2u) << runs.dump();
  EXPECT_EQ(runs[0]["ok"], true);
  EXPECT_EQ(runs[1]["ok"], true);
  EXPECT_EQ(test::read_test_file(world.backup_folder() / "Documents/PC notes.txt"), "notes\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(world.backup_folder() / std::string(kBackupFolderLockName))));
  EXPECT_EQ(test::everything_below(world.drive(), world.backup_folder()), outside);
}

// Another user's file stands at the lock's name, and they hold it: that is never taken for ours.
// The folder is told as in use, History keeps the backup that could not start, and their file is
// left byte for byte.
TEST(OneAtATime, AnotherUsersFileAtTheLocksNameIsToldAsInUseAndKept) {
  test::OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  PageWorld world;
  lay_out_a_due_backup(world);
  const fs::path theirs = world.backup_folder() / std::string(kBackupFolderLockName);
  test::write_test_file(theirs, "theirs\n");
  ASSERT_EQ(::chown(theirs.c_str(), other.uid(), other.gid()), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
  test::let_every_user_reach(world.backup_folder(), root_of(world));
  std::string said;
  const auto held = other.hold_lock_on(theirs, &said);
  ASSERT_TRUE(held) << said;
  const auto drive_before = test::everything_below(world.drive());

  AppUnderTest app(world.env());
  EXPECT_EQ(app.run_timer("scheduler_round"), "backup_started");
  const ordered_json refused = job_when_ended(app);
  EXPECT_EQ(refused["error"], in_use_text(world.backup_folder())) << refused.dump();
  const ordered_json runs = history(app);
  ASSERT_EQ(runs.size(), 1u) << runs.dump();
  EXPECT_EQ(runs[0]["ok"], false);
  EXPECT_EQ(runs[0]["message"], in_use_text(world.backup_folder()));
  EXPECT_EQ(test::everything_below(world.drive()), drive_before) << "nothing was written on the drive";
  struct stat kept {};
  ASSERT_EQ(::lstat(theirs.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_uid, other.uid());
}

// The one-program lock, in each state a start can find it in, with another user holding the
// kernel's lock on all they can open there: the data folder, and a file of theirs. A second start
// never runs a second program: it brings the window forward, or (where the running program cannot
// be reached) ends with one sentence.
struct LockState {
  const char* what;
  int second_status;  // what the second start ends with
  // Where no file can be made or read, the data folder itself is the last lock there is: a user
  // who can read the folder could hold it, and every start would then end with the sentence.
  bool other_holds_the_folder = true;
};

class OneProgramLockStates : public ::testing::TestWithParam<LockState> {};

TEST_P(OneProgramLockStates, ASecondStartNeverRunsASecondProgram) {
  const LockState& state = GetParam();
  test::OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  PageWorld world;
  const fs::path data = world.data_dir();
  const fs::path lock = data / kOneProgramLockName;
  std::unique_ptr<test::SmallMount> mount;
  std::vector<std::string> launcher;
  const std::string what = state.what;
  if (what == "another user's 0600 file") {
    // As root's file is to a user: the program runs without root's power over others' files.
    test::write_test_file(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    launcher = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
  } else {
    mount = std::make_unique<test::SmallMount>(data, what == "no free inode" ? "4m,nr_inodes=64" : "4m");
    if (!mount->mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  }
  world.write_settings({{"freq", "manual"}});
  if (what == "a read-only data folder") {
    test::write_test_file(lock, "");
    ::chmod(lock.c_str(), 0600);
    ASSERT_TRUE(mount->remount_read_only());
  } else if (what == "no free inode") {
    for (int i = 0; ::close(::open((data / ("filler " + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0600)) == 0; ++i) {
    }
  }
  test::let_every_user_reach(data, root_of(world));
  std::string said;
  const auto holds_folder = state.other_holds_the_folder ? other.hold_lock_on(data, &said) : nullptr;
  ASSERT_TRUE(holds_folder || !state.other_holds_the_folder) << said;
  const auto held_file = fs::exists(lock) && what == "another user's 0600 file" ? other.hold_lock_on(lock, &said) : nullptr;
  const auto data_before = test::everything_below(data);
  const auto outside = test::everything_below(root_of(world), data);

  AppUnderTest app(world.env(), {}, launcher);
  const AppUnderTest::Ended second = app.start_again();
  EXPECT_EQ(second.status, state.second_status) << second.err;
  if (state.second_status == 0) {
    EXPECT_TRUE(eventually([&] { return brought_forward_times(app, 1); }));
  } else {
    EXPECT_EQ(second.err, std::string(kRunningProgramSilentText) + "\n");
  }
  EXPECT_EQ(app.close(), 0);
  if (what != "another user's 0600 file") {
    EXPECT_EQ(test::everything_below(data), data_before);
  } else {
    EXPECT_EQ(test::everything_below(data)[kOneProgramLockName], data_before.at(kOneProgramLockName));
  }
  EXPECT_EQ(test::everything_below(root_of(world), data), outside);
}

INSTANTIATE_TEST_SUITE_P(
    States, OneProgramLockStates,
    ::testing::Values(LockState{"another user's 0600 file", 0},
                      // Nothing can be made there: the running program has no socket to be reached at.
                      LockState{"a read-only data folder", 1}, LockState{"no free inode", 1, false}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// What the user keeps at running.sock, the name the socket had before, is theirs: the window
// comes forward all the same, and the entry is left byte for byte.
TEST(OneAtATime, TheUsersEntryAtTheOldSocketNameNeverStopsTheWindowComingForward) {
  test::OtherLocalUser other;
  if (!other.made()) GTEST_SKIP() << other.why_not();
  struct Stray {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Stray> strays = {
      {"a link", [](const fs::path& at) { fs::create_symlink("/nowhere/running.sock", at); }},
      {"a folder", [](const fs::path& at) { test::write_test_file(at / "kept.txt", "a file in the user's folder\n"); }},
      {"a file", [](const fs::path& at) { test::write_test_file(at, "the user's own\n"); }},
  };
  for (const Stray& stray : strays) {
    SCOPED_TRACE(stray.what);
    PageWorld world;
    world.write_settings({{"freq", "manual"}});
    const fs::path at = world.data_dir() / "running.sock";
    stray.make(at);
    test::let_every_user_reach(world.data_dir(), root_of(world));
    std::string said;
    const auto held = other.hold_lock_on(world.data_dir(), &said);
    ASSERT_TRUE(held) << said;
    const auto kept = test::everything_below(world.data_dir())[fs::path(at).filename().string()];
    const auto below = fs::is_directory(fs::symlink_status(at)) ? test::everything_below(at) : decltype(test::everything_below(at)){};
    const auto outside = test::everything_below(root_of(world), world.data_dir());

    AppUnderTest app(world.env());
    for (int start = 1; start <= 2; ++start) {
      const AppUnderTest::Ended again = app.start_again();
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_TRUE(eventually([&] { return brought_forward_times(app, start); }));
    }
    EXPECT_EQ(app.close(), 0);
    EXPECT_EQ(test::everything_below(world.data_dir())["running.sock"], kept);
    if (fs::is_directory(fs::symlink_status(at))) {
      EXPECT_EQ(test::everything_below(at), below);
    }
    EXPECT_EQ(test::everything_below(root_of(world), world.data_dir()), outside);
  }
}

}  // namespace
}  // namespace qv
