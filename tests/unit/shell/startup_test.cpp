/*
 * Checks that the application description is built with enough stack, and that a builder which
 * throws ends the process with a fixed status and message.
 */
#include "shell/startup.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

TEST(Startup, ConfigurationIsBuiltOnAThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  AppDescription d = build_description_or_exit([&stack] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return application_context(page_assets());
  });
  EXPECT_EQ(d.window.title, "Quorvale Backup");
  EXPECT_GE(stack, size_t(8) << 20);
}

TEST(StartupDeathTest, AFailedConfigurationEndsTheProcessWithStatus101) {
  // This style runs the test binary afresh for the child, which suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_description_or_exit([]() -> AppDescription { throw std::runtime_error("out of memory"); }),
              testing::ExitedWithCode(101), "creating the application configuration failed: out of memory");
}

}  // namespace
}  // namespace qv
