// One at a time across processes: one program per user, and one job per backup folder, whichever
// program runs it.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include "common/file_descriptor.h"
#include "common/process_runner.h"
#include "fakes/common/build_folders.h"
#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/page/page_world.h"
#include "fakes/shell/app_under_test.h"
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
  EXPECT_EQ(refused["error"], "A backup or restore is already running.") << refused.dump();
  EXPECT_EQ(history(second), ordered_json::array()) << "a refused start records no run";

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
}

}  // namespace
}  // namespace qv
