/*
 * Sends settings fields through the save_settings command and checks what is stored: values
 * brought into range, the list of dates capped, and some fields kept from the stored record
 * whatever was sent. The command tests make a TestHome first and a CommandHarness after it, and
 * saved() joins the two halves by calling the command and reading the result back with
 * load_settings. The plan time test calls settings_to_save directly, with the current time passed
 * as a plain number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/save_settings.h"
#include "app/settings.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

// Saves the fields through the command and gives back what was stored.
Settings saved(test::CommandHarness& commands, const ojson& fields) {
  const auto reply = commands.call("save_settings", {{"settings", fields}});
  // A refusal is recorded but does not stop the helper, so the caller still gets whatever
  // load_settings finds.
  EXPECT_TRUE(reply.ok) << reply.refusal();
  return load_settings();
}

TEST(SaveSettings, BringsScheduleFieldsIntoRange) {
  test::TestHome home;
  test::CommandHarness commands;
  // Each pair holds the fields sent and the fields expected back. Some fields are cut to the
  // nearest limit (at_min 5000 gives 1439), while every_hours falls back to 4 for 0, 5 and 24
  // alike. Lists are filtered, sorted and freed of repeats: days 6, 1, 7, 1, 3, 200 lose 7, 200
  // and the second 1, leaving 1, 3, 6. A date must exist and be written in full, so 2025-02-29 and
  // 2025-3-01 both go.
  const std::vector<std::pair<ojson, ojson>> cases{
      {{{"every_hours", 5}}, {{"every_hours", 4}}},
      {{{"every_hours", 0}}, {{"every_hours", 4}}},
      {{{"every_hours", 24}}, {{"every_hours", 4}}},
      {{{"every_hours", 12}}, {{"every_hours", 12}}},
      {{{"at_min", 1440}}, {{"at_min", 1439}}},
      {{{"at_min", 5000}}, {{"at_min", 1439}}},
      {{{"at_min", 0}}, {{"at_min", 0}}},
      {{{"days", {6, 1, 7, 1, 3, 200}}}, {{"days", {1, 3, 6}}}},
      {{{"days", ojson::array()}}, {{"days", ojson::array()}}},
      {{{"month_mode", "NTH"}}, {{"month_mode", "day"}}},
      {{{"month_mode", ""}}, {{"month_mode", "day"}}},
      {{{"month_mode", "week"}}, {{"month_mode", "day"}}},
      {{{"month_mode", "nth"}}, {{"month_mode", "nth"}}},
      {{{"month_day", 45}}, {{"month_day", 31}}},
      {{{"month_day", 0}}, {{"month_day", 0}}},
      {{{"month_nth", 0}}, {{"month_nth", 1}}},
      {{{"month_nth", 9}}, {{"month_nth", 5}}},
      {{{"month_wday", 7}}, {{"month_wday", 6}}},
      {{{"dates", {"2025-02-30", "2025-03-01", "2025-03-01", "x", "2024-02-29", "2025-02-29", "2025-3-01"}}},
       {{"dates", {"2024-02-29", "2025-03-01"}}}},
      {{{"freq", "yearly"}, {"mode", "everything"}}, {{"freq", "yearly"}, {"mode", "everything"}}},
  };
  for (const auto& [sent, expected] : cases) {
    const ojson stored = settings_json(saved(commands, sent));
    // Compares just the keys named in the expected part; a case says nothing about the other
    // fields.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(stored[key], value) << sent.dump();
  }
}

TEST(SaveSettings, ThePlanTimeIsTheProgramsAndMovesOnlyWhenThePlanChanges) {
  Settings stored;
  stored.plan_since = 1000;
  Settings sent = stored;
  sent.plan_since = 5;  // the page's copy is never taken
  sent.mode = "pick";
  EXPECT_EQ(settings_to_save(sent, stored, 2000).plan_since, 1000) << "no plan field changed";
  Settings ahead = stored;
  // 720 hours is 30 days past the current time of 2000, so the stored time gives way to 2000
  // although no plan field differs.
  ahead.plan_since = 2000 + 720 * 3600;  // saved while the clock ran fast
  EXPECT_EQ(settings_to_save(sent, ahead, 2000).plan_since, 2000) << "no time from the future is kept";
  const std::vector<std::pair<const char*, std::function<void(Settings&)>>> plan_changes{
      {"freq", [](Settings& s) { s.freq = "weekly"; }},
      {"every_hours", [](Settings& s) { s.every_hours = 8; }},
      {"days", [](Settings& s) { s.days = {2}; }},
      {"month_day", [](Settings& s) { s.month_day = 9; }},
      {"dates", [](Settings& s) { s.dates = {"2027-01-05"}; }},
      {"at_min", [](Settings& s) { s.at_min = 600; }},
  };
  for (const auto& [what, change] : plan_changes) {
    // A fresh copy for each change, so that one plan field alone differs from the stored record.
    Settings changed = stored;
    change(changed);
    EXPECT_EQ(settings_to_save(changed, stored, 2000).plan_since, 2000) << what;
  }
}

TEST(SaveSettings, KeepsTheLatest200Dates) {
  test::TestHome home;
  test::CommandHarness commands;
  ojson dates = ojson::array();
  for (int year = 2001; year <= 2025; ++year)
    for (int month = 1; month <= 10; ++month) {
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02d-15", year, month);
      dates.push_back(text);
    }
  // 25 years of 10 months each. Keeping 200 drops the 50 earliest, which are the years 2001 to
  // 2005, so the first date left is 2006-01-15.
  ASSERT_EQ(dates.size(), 250u);
  const Settings s = saved(commands, {{"dates", dates}});
  ASSERT_EQ(s.dates.size(), 200u);
  EXPECT_EQ(s.dates.front(), "2006-01-15");
  EXPECT_EQ(s.dates.back(), "2025-10-15");
}

TEST(SaveSettings, KeepsWhatOtherWritersOwn) {
  test::TestHome home;
  test::CommandHarness commands;
  Settings stored;
  stored.terms_accepted = 3;
  stored.phones = {PhoneSetting{"mac-1", "Ann", "iphone", "", true, 0, 0, PhoneRun{}}};
  stored.dest = Dest{"/Volumes/Backup", "removable", "Backup", "Renamed"};
  // Set against its default of true, so that the check below can tell a default from a kept value.
  stored.cloud_fetch = false;
  ASSERT_FALSE(write_settings(stored));

  // The root equals the stored one, so the stored folder "Renamed" wins over "Old", while the
  // label is taken from what was sent.
  const ojson same_root{{"root", "/Volumes/Backup"}, {"kind", "removable"}, {"label", "B"}, {"folder", "Old"}};
  Settings s = saved(commands, {{"terms_accepted", 99}, {"phones", ojson::array()}, {"dest", same_root}});
  EXPECT_EQ(s.terms_accepted, 3u);
  EXPECT_EQ(s.phones, stored.phones);
  EXPECT_EQ(s.dest, (Dest{"/Volumes/Backup", "removable", "B", "Renamed"}));
  EXPECT_TRUE(s.cloud_fetch) << "an omitted field takes its default, not the stored value";

  // A root that differs in a single letter's case counts as another place, so nothing is carried
  // over and the sent folder "Mine" stands.
  const ojson other_root{{"root", "/Volumes/backup"}, {"kind", "fixed"}, {"label", "b"}, {"folder", "Mine"}};
  s = saved(commands, {{"dest", other_root}});
  EXPECT_EQ(s.dest, (Dest{"/Volumes/backup", "fixed", "b", "Mine"})) << "roots differ in case";

  s = saved(commands, {{"dest", nullptr}});
  EXPECT_FALSE(s.dest);
}

TEST(SaveSettings, AWriteFailureIsTheRefusal) {
  test::TestHome home;
  // A plain file where a folder is needed makes the settings folder impossible to create, which
  // forces the write to fail.
  test::write_test_file(home.home() / "Library", "not a folder");
  test::CommandHarness commands;
  const auto reply = commands.call("save_settings", {{"settings", ojson::object()}});
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.refusal().find(" (os error "), std::string::npos) << reply.refusal();
}

}  // namespace
}  // namespace qv
