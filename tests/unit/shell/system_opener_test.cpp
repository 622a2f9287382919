#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/common/temp_folder.h"
#include "shell/system_opener.h"

namespace qv {
namespace {

// With no program registered for anything, the opener fails with one sentence of ours that says
// what to do, not GIO's own words; GIO's error codes are not system error numbers, so no
// "(os error N)" is made up from one.
TEST(SystemOpener, NothingToOpenItIsOneSentenceOfOurs) {
  test::TempFolder folder("qv-opener");
  std::filesystem::create_directories(folder / "empty");
  for (const char* var : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    ::setenv(var, (folder / "empty").c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  const auto error = open_with_desktop(folder.path().string());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, kNothingOpensIt);
  EXPECT_EQ(error->find("No application is registered"), std::string::npos) << *error;
}

}  // namespace
}  // namespace qv
