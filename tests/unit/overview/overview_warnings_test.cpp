/*
 * Checks the warnings worked out from a set of drive and backup facts: which ones appear, in what
 * order and in what words. The helpers build facts that raise no warning when the destination has
 * enough room, and each case then changes the few values it is about. Ages are counted back from
 * one fixed time, so limits can be tested to the second. The later tests call the two helpers
 * behind the warnings directly: the one that recognises a backup stopped because its place was
 * away, and the one that projects a month's growth.
 */
#include <gtest/gtest.h>

#include "commands/overview_warnings.h"

namespace qv {
namespace {

constexpr int64_t now = 1'765'872'000;
// Decimal, not 1024-based, so 1000 of these read as 1.00 TB in the texts.
constexpr uint64_t GB = 1'000'000'000ULL;

Run good_run(int64_t ago, uint64_t bytes_added) {
  Run run;
  run.when = now - ago;
  run.ok = true;
  run.bytes_added = bytes_added;
  return run;
}

Run failed_run(int64_t ago, uint64_t bytes_added = 0) {
  // The byte count is kept on a failed run so a test can show that it adds nothing to the growth.
  Run run = good_run(ago, bytes_added);
  run.ok = false;
  run.message = "The drive was unplugged.";
  return run;
}

Dest drive(std::string kind = "removable") { return Dest{"/Volumes/Blue", std::move(kind), "Blue", ""}; }

// A Mac drive with plenty of room, a present destination of 1 TB with the given free bytes.
WarningFacts present(uint64_t free, std::vector<qv::Run> runs = {}, std::string kind = "removable") {
  WarningFacts f;
  f.dest = drive(std::move(kind));
  f.present = true;
  f.total = 1000 * GB;
  f.free = free;
  // Half of the Mac's own drive is free, which keeps c_low quiet unless a case lowers these two.
  f.c_total = 500 * GB;
  f.c_free = 250 * GB;
  f.runs = std::move(runs);
  f.now = now;
  return f;
}

std::vector<std::string> kinds(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  for (const auto& w : warnings) out.push_back(w.kind);
  return out;
}

TEST(OverviewWarnings, ThresholdsAndOrder) {
  // Runs go newest first. The older run only marks the start of the span, so its 5000 GB are left
  // out; the hour counts as a full day, giving 10 GB a day times 30. The type is written qv::Run
  // because plain Run inside a test body finds gtest's own member function.
  const std::vector<qv::Run> hour_apart{good_run(0, 10 * GB), good_run(3600, 5000 * GB)};  // growth 300 GB
  WarningFacts no_dest = present(500 * GB);
  no_dest.dest.reset();
  WarningFacts missing = present(0);
  missing.present = false;
  missing.total = 0;
  missing.unreachable_text = "Blue is not plugged in.";
  // With a total of 0 there is no percentage to judge, so even 0 bytes free must give no warning.
  WarningFacts zero_total = present(0);
  zero_total.total = 0;
  WarningFacts everything = present(10 * GB, {failed_run(0), good_run(100, 1)});
  // A phone copy is passed over when looking for the last backup, so the run after it in the list
  // decides.
  qv::Run failed_phone = failed_run(0);
  failed_phone.kind = "phone";
  everything.c_free = 1 * GB;

  struct Case {
    const char* name;
    WarningFacts facts;
    std::vector<std::string> kinds;
  };
  // Either limit is enough: 9,999,999,999 of 20 GB is about half free but under 10 GB, while 15 of
  // 200 GB is 7.5 %, under 8 %. Exactly 10 of 100 GB passes both.
  const auto own_drive = [](uint64_t total, uint64_t free) {
    WarningFacts f = present(500 * GB);
    f.c_total = total;
    f.c_free = free;
    return f;
  };
  // The growth cases with 160 GB free stay above the 15 % line (150 GB), so drive_low can't hide a
  // wrong drive_fill_month. In the 60-day case the older run is one second past the limit of
  // 5,184,000 s. Were it counted, 900 GB over 60 days would project to 450 GB a month and warn;
  // without it one run is left, and one run gives no growth.
  for (const Case& c : std::vector<Case>{
           {"nothing wrong", present(500 * GB), {}},
           {"no destination", no_dest, {}},
           {"not plugged in", missing, {"drive_missing"}},
           {"exactly 15 % free", present(150 * GB), {}},
           {"14.9 % free", present(149 * GB), {"drive_low"}},
           {"cloud at 5 %", present(50 * GB, hour_apart, "cloud"), {}},
           {"total of 0", zero_total, {}},
           {"low hides fill", present(100 * GB, hour_apart), {"drive_low"}},
           {"fills within a month", present(299 * GB, hour_apart), {"drive_fill_month"}},
           {"growth equal to free", present(300 * GB, hour_apart), {}},
           {"one good run", present(160 * GB, {good_run(0, 900 * GB)}), {}},
           {"run older than 60 days", present(160 * GB, {good_run(0, 900 * GB), good_run(5'184'001, 0)}), {}},
           {"own drive under 10 GB", own_drive(20 * GB, 9'999'999'999ULL), {"c_low"}},
           {"own drive under 8 %", own_drive(200 * GB, 15 * GB), {"c_low"}},
           {"own drive at 10 %", own_drive(100 * GB, 10 * GB), {}},
           {"own drive unknown", own_drive(0, 0), {}},
           {"last run failed", present(500 * GB, {failed_run(0), good_run(100, 0)}), {"last_failed"}},
           {"last phone copy failed", present(500 * GB, {failed_phone, good_run(100, 0)}), {}},
           {"backup failed before a phone copy", present(500 * GB, {failed_phone, failed_run(100)}), {"last_failed"}},
           {"all in order", everything, {"drive_low", "c_low", "last_failed"}},
       }) {
    // Whole lists are compared, so an extra warning or a changed order fails too.
    EXPECT_EQ(kinds(overview_warnings(c.facts)), c.kinds) << c.name;
  }
}

TEST(OverviewWarnings, Texts) {
  WarningFacts missing = present(0);
  missing.present = false;
  missing.unreachable_text = "Blue is not plugged in.";
  EXPECT_EQ(overview_warnings(missing).at(0).text, "Blue is not plugged in.");

  EXPECT_EQ(overview_warnings(present(149 * GB)).at(0).text,
            "Blue is almost full: 149 GB free of 1.00 TB. Plug in a bigger drive soon, or email Quorvale at " +
                std::string(QV_SUPPORT_ADDRESS) + ".");
  EXPECT_EQ(overview_warnings(present(299 * GB, {good_run(0, 10 * GB), good_run(3600, 0)})).at(0).text,
            "At the rate your backups are growing, Blue fills up within about a month (299 GB free).");

  // 500 GB free keeps the destination quiet, so the own drive's warning comes first and the failed
  // run second.
  WarningFacts low_own = present(500 * GB, {failed_run(0)});
  low_own.c_free = 2 * GB;
  const auto warnings = overview_warnings(low_own);
  EXPECT_EQ(warnings.at(0).text,
            "This Mac's own drive is nearly full (2.0 GB free). Empty the Trash or remove large files you no longer need.");
  EXPECT_EQ(warnings.at(1).text, "The last backup did not finish: The drive was unplugged.");
}

// Only the sentences a backup ends with when its place is away tell that cause.
TEST(OverviewWarnings, ARunStoppedForItsPlaceAwayIsKnownByItsSentence) {
  struct Case {
    const char* message;
    bool ok;
    bool away;
  };
  // The sentence alone is not enough: the run must have failed, and the drive named must be the
  // destination, so "Red" does not match Blue.
  for (const Case& c : std::vector<Case>{
           {"Blue is not plugged in. Plug it in and click Back up now.", false, true},
           {"The backup drive was unplugged or can't be reached.", false, true},
           {"Blue is not plugged in. Plug it in and click Back up now.", true, false},
           {"The backup drive is full.", false, false},
           {"Red is not plugged in. Plug it in and click Back up now.", false, false},
       }) {
    qv::Run run = failed_run(0);
    run.ok = c.ok;
    run.message = c.message;
    EXPECT_EQ(stopped_for_place_away(run, drive()), c.away) << c.message;
  }
  qv::Run share = failed_run(0);
  share.message = "Blue can't be reached. Check that the NAS or PC is turned on and on the same network as this PC. "
                  "Then click Back up now.";
  EXPECT_TRUE(stopped_for_place_away(share, drive("network")));
}

TEST(OverviewWarnings, GrowthCountsGoodRunsOfSixtyDaysButNotTheOldestOnesBytes) {
  struct Case {
    const char* name;
    std::vector<qv::Run> runs;
    double growth;
  };
  // In the ten-day case the oldest run's 7 GB are left out: 20 GB over 10 days, times 30, is 60
  // GB.
  for (const Case& c : std::vector<Case>{
           {"none", {}, 0},
           {"one run", {good_run(0, 10 * GB)}, 0},
           {"an hour counts as a day", {good_run(0, 10 * GB), good_run(3600, 999 * GB)}, 300.0 * GB},
           {"ten days", {good_run(0, 10 * GB), good_run(5 * 86'400, 10 * GB), good_run(10 * 86'400, 7 * GB)},
            20.0 * GB / 10 * 30},
           {"failed runs skipped", {failed_run(0, 900 * GB), good_run(10, 10 * GB), good_run(20, 0)}, 300.0 * GB},
       }) {
    EXPECT_DOUBLE_EQ(projected_month_growth(c.runs, now), c.growth) << c.name;
  }
}

}  // namespace
}  // namespace qv
