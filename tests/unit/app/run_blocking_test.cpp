/*
 * Runs a settings change through run_blocking_bool and checks that it happens on a thread other
 * than the caller's, that its optional error text comes back unchanged, and that an exception
 * becomes such a text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/run_blocking.h"

namespace qv {
namespace {

TEST(RunBlockingBool, GivesWhatTheChangeGaveFromAnotherThread) {
  std::thread::id ran_on;
  const auto change = [&](const std::string& key, bool on) -> std::optional<std::string> {
    // Read again after the call returns, so run_blocking_bool must wait for the change to end.
    ran_on = std::this_thread::get_id();
    if (on) return std::nullopt;
    return "Permission denied (os error 13) for " + key;
  };
  EXPECT_EQ(run_blocking_bool("mac-1", true, change), std::nullopt);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(run_blocking_bool("mac-1", false, change), "Permission denied (os error 13) for mac-1");
}

TEST(RunBlockingBool, AChangeThatThrowsBecomesTheErrorText) {
  const auto result = run_blocking_bool("mac-1", true, [](const std::string&, bool) -> std::optional<std::string> {
    throw std::runtime_error("settings vanished");
  });
  ASSERT_TRUE(result);
  EXPECT_NE(result->find("settings vanished"), std::string::npos);
}

}  // namespace
}  // namespace qv
