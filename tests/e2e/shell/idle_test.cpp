// The real program left alone for a while, as a user leaves the window open: it must still answer
// afterwards and close cleanly. Under the sanitizers this is where the web view lets its idle script
// engine go. Opt-in (QV_IDLE_SECONDS), as it takes as long as it is told to; the result is whether
// the program answers, never how long anything took.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

TEST(ShellIdle, AnswersAndClosesCleanlyAfterAnIdleSpell) {
  const char* seconds = std::getenv("QV_IDLE_SECONDS");
  if (seconds == nullptr || std::atoi(seconds) <= 0) GTEST_SKIP() << "set QV_IDLE_SECONDS to leave the program idle that long";
  test::AppUnderTest app;
  ASSERT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));
  EXPECT_EQ(app.run_js("return (await QvShell.invoke('job_status')).job.running"), false);
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
