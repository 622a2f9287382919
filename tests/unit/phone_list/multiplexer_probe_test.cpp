// The multiplexer's socket is tried at most once in 10 seconds; callers in between share the answer.
#include <gtest/gtest.h>

#include <optional>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/iphone/fake_multiplexer.h"
#include "phone/details/multiplexer_probe.h"

namespace qv {
namespace {

TEST(MultiplexerProbe, TriesTheSocketAtMostOnceInTenSeconds) {
  test::TempFolder folder("qv-probe");
  test::ScopedEnv socket("QV_USBMUXD_SOCKET", (folder / "mux").string());
  int64_t now = 1'000;
  MultiplexerProbe probe([&] { return now; });

  EXPECT_FALSE(probe.running());  // nothing listens yet
  std::optional<test::FakeMultiplexer> mux;
  mux.emplace(folder.path());
  now += 9;
  EXPECT_FALSE(probe.running());  // the last answer stands
  now += 1;
  EXPECT_TRUE(probe.running());   // tried again
  mux.reset();
  now += 9;
  EXPECT_TRUE(probe.running());
  now += 1;
  EXPECT_FALSE(probe.running());
}

}  // namespace
}  // namespace qv
