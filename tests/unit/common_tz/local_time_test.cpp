// Tests that change the process's time zone: a test program of their own.
#include "common/local_time.h"

#include <time.h>

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/common/scoped_env.h"

namespace qv {
namespace {

// Members are built before the constructor body runs, so TZ already names New York when tzset()
// reads it.
class LocalTime : public ::testing::Test {
 protected:
  LocalTime() : zone_("TZ", "America/New_York") { tzset(); }
  ~LocalTime() override { tzset(); }

 private:
  test::ScopedEnv zone_;
};

// 2026-03-08 02:00 EST the clocks jump to 03:00 EDT; 2026-11-01 02:00 EDT they go back to 01:00 EST.
TEST_F(LocalTime, GapTimesDoNotExist) {
  EXPECT_EQ(from_local(2026, 3, 8, 2, 0), std::nullopt);
  // The whole hour is refused, not only its start: the gap takes in 02:00:00 and ends before
  // 03:00:00.
  EXPECT_EQ(from_local(2026, 3, 8, 2, 30, 59), std::nullopt);
  EXPECT_EQ(from_local(2026, 3, 8, 1, 59, 59), 1772953199);  // 06:59:59 UTC
  EXPECT_EQ(from_local(2026, 3, 8, 3, 0), 1772953200);       // 07:00 UTC, one second later
}

TEST_F(LocalTime, RepeatedTimesGiveTheEarlierInstant) {
  EXPECT_EQ(from_local(2026, 11, 1, 1, 30), 1793511000);  // 05:30 UTC (EDT), not 06:30 UTC (EST)
  // The clock reaches 01:00 EDT at 1793509200, one second after this. 02:00 EST comes 7200 seconds
  // after that, because the local hour from 01:00 passes twice; 01:30 resolves to the first pass,
  // 1800 seconds in.
  EXPECT_EQ(from_local(2026, 11, 1, 0, 59, 59), 1793509199);
  EXPECT_EQ(from_local(2026, 11, 1, 2, 0), 1793516400);  // 07:00 UTC (EST)
}

TEST_F(LocalTime, RoundTripsAndRejectsImpossibleDates) {
  const int64_t t = 1781629200;  // 2026-06-16 17:00 UTC = 13:00 EDT, a Tuesday
  const LocalDateTime local = to_local(t);
  EXPECT_EQ(local.year, 2026);
  EXPECT_EQ(local.month, 6);
  EXPECT_EQ(local.day, 16);
  EXPECT_EQ(local.hour, 13);
  EXPECT_EQ(local.minute, 0);
  EXPECT_EQ(local.weekday, 2);
  EXPECT_EQ(from_local(2026, 6, 16, 13, 0), t);
  // Out-of-range fields must be refused here, whereas mktime() would carry them over, for instance
  // turning February 30 into March 2.
  EXPECT_EQ(from_local(2026, 2, 30, 12, 0), std::nullopt);
  EXPECT_EQ(from_local(2026, 13, 1, 12, 0), std::nullopt);
  EXPECT_EQ(from_local(2026, 6, 16, 24, 0), std::nullopt);
}

TEST_F(LocalTime, StampsUseTwelveHourClockWhateverTheLanguage) {
  const int64_t morning = 1781615100;  // 2026-06-16 09:05 EDT
  EXPECT_EQ(stamp_local(morning), "2026-06-16 09.05 AM");
  // Six hours are 21600 seconds, which moves 09:05 to 15:05, shown as 03.05 PM.
  EXPECT_EQ(stamp_local(morning + 6 * 3600), "2026-06-16 03.05 PM");
  EXPECT_EQ(date_local(morning), "2026-06-16");
  EXPECT_EQ(format_local(morning, "%H:%M %A"), "09:05 Tuesday");
  EXPECT_EQ(format_local(morning, ""), "");
  EXPECT_EQ(format_local(morning, "%p"), "AM");
}

TEST_F(LocalTime, ChangedZoneIsHonoured) {
  const int64_t t = 1781615100;
  // No tzset() follows this change, so the functions under test have to pick up the new TZ by
  // themselves. The instant is 13:05 UTC, which is 22:05 in Tokyo.
  test::ScopedEnv zone("TZ", "Asia/Tokyo");
  EXPECT_EQ(stamp_local(t), "2026-06-16 10.05 PM");
  EXPECT_EQ(from_local(2026, 6, 16, 22, 5), t);
}

TEST(Clock, NowAgreesWithTheSystemClock) {
  // Seconds are read first, so the later millisecond reading can't be behind; one tick between the
  // two calls is allowed for.
  const int64_t secs = now_secs();
  const int64_t millis = now_millis();
  EXPECT_GE(millis / 1000, secs);
  EXPECT_LE(millis / 1000 - secs, 1);
  EXPECT_GT(secs, 1767225600);  // after 2026-01-01
}

}  // namespace
}  // namespace qv
