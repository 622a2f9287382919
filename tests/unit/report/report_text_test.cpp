/*
 * Pins the exact wording of counts, months, days and moments in a report, and the folder
 * comparison behind its source checks. Day and moment texts depend on the process time zone, so
 * those tests set TZ themselves through a scoped variable instead of relying on the machine.
 */
#include <gtest/gtest.h>

#include "fakes/common/scoped_env.h"
#include "report/report_text.h"

namespace qv {
namespace {

TEST(ReportText, CountsWithCommas) {
  // The last row is the largest uint64_t, 20 digits, so its first group holds two digits.
  const std::pair<uint64_t, std::string> commas[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& [n, text] : commas) EXPECT_EQ(with_commas(n), text);
  EXPECT_EQ(files_text(0), "0 files");
  EXPECT_EQ(files_text(1), "1 file");
  EXPECT_EQ(files_text(1234567), "1,234,567 files");
}

TEST(ReportText, MonthsOfPhoneRuns) {
  // One plus sign before the month number is accepted, but a second sign, a month outside 1 to 12
  // or a missing number returns the input unchanged. The year is not checked, which is how "x-7"
  // becomes "July x".
  const std::pair<std::string, std::string> months[] = {
      {"2024-03", "March 2024"}, {"2023-11", "November 2023"}, {"2024-+1", "January 2024"},
      {"2024-12", "December 2024"}, {"2024-13", "2024-13"},     {"2024-0", "2024-0"},
      {"2024-", "2024-"},          {"2024-x1", "2024-x1"},       {"2024", "2024"},
      {"2024--3", "2024--3"},      {"2024-++3", "2024-++3"},     {"x-7", "July x"}};
  for (const auto& [in, out] : months) EXPECT_EQ(month_text(in), out) << in;
}

TEST(ReportText, DaysAndMomentsInLocalTime) {
  test::ScopedEnv tz("TZ", "America/New_York");
  const int64_t now = 1797440400;  // 2026-12-16 12:00 in New York
  EXPECT_EQ(day_text(now - 3600 * 11, now), "Today");       // 01:00 the same day
  EXPECT_EQ(day_text(now - 3600 * 13, now), "Yesterday");   // 23:00 the day before
  EXPECT_EQ(day_text(now - 86400 * 2, now), "December 14");
  EXPECT_EQ(day_text(1772712000, now), "March 5");          // 2026-03-05 12:00 UTC
  EXPECT_EQ(day_text(1720094400, now), "July 4, 2024");
  // Zero gives an empty text, not a date in 1970.
  EXPECT_EQ(day_text(0, now), "");
  EXPECT_EQ(day_text(now + 86400, now), "December 17");
  EXPECT_EQ(moment_text(now), "December 16 at 12:00 PM");
  EXPECT_EQ(moment_text(now - 3600 * 12 + 7 * 60), "December 16 at 12:07 AM");
  EXPECT_EQ(moment_text(now + 3600 * 9 + 5 * 60), "December 16 at 9:05 PM");
}

TEST(ReportText, YesterdayAcrossAClockChange) {
  test::ScopedEnv tz("TZ", "Europe/Berlin");
  // Local midnight is only two hours before this moment although the clock reads 03:00, so clock
  // hours and elapsed hours disagree here.
  const int64_t now = 1774746000;   // 2026-03-29 03:00 in Berlin, an hour after the clocks went forward
  EXPECT_EQ(day_text(1774731600, now), "Yesterday");  // 2026-03-28 22:00 in Berlin
  EXPECT_EQ(day_text(1774738800, now), "Today");      // 2026-03-29 00:00 in Berlin
}

TEST(ReportText, FolderKeysAndSources) {
  EXPECT_EQ(folder_key("/Users/Ann/"), "\\users\\ann");
  EXPECT_EQ(folder_key("/"), "");
  EXPECT_EQ(folder_key("/Volumes/ÉTÉ//"), "\\volumes\\été");
  const std::vector<std::filesystem::path> sources = {"/Users/ann/Documents", "/Volumes/Passport/Photos"};
  EXPECT_TRUE(is_in_sources(sources, "/Users/ann/Documents"));
  EXPECT_TRUE(is_in_sources(sources, "/users/ann/documents/Taxes/"));
  // Sharing leading characters is not enough: the match has to end at a folder boundary.
  EXPECT_FALSE(is_in_sources(sources, "/Users/ann/Documents Old"));
  EXPECT_FALSE(is_in_sources(sources, "/Users/ann"));
  EXPECT_FALSE(is_in_sources(sources, "/Volumes/Passport"));
  EXPECT_TRUE(is_in_sources({"/"}, "/Volumes/Passport"));
}

}  // namespace
}  // namespace qv
