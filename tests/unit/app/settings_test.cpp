/*
 * Checks how the settings record is read, written and changed on disk: which texts load as
 * defaults, the exact bytes written, and what happens to a damaged file. Tests that touch the disk
 * make a TestHome first, and settings_path() then names the file they prepare or inspect.
 * write_settings and update_settings give back an optional error text, so a false result means
 * success. They share one more piece of state, the cached report, which every write has to drop.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/flags.h"
#include "app/settings.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_test_file;
using test::write_test_file;

// Finds the copies of damaged files by the prefix of their names. The folder is walked in no
// particular order, so callers should rely on the count and not on positions.
std::vector<fs::path> kept_aside_files(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(name + ".unreadable-")) found.push_back(entry.path());
  return found;
}

TEST(Settings, FilesThatReadAsDefaults) {
  // Besides empty and malformed texts, these hold values their fields cannot take: 256 does not
  // fit a day stored in 8 bits, and 4294967296 is one more than 32 unsigned bits can hold. The
  // long array puts a text in the twentieth place, where plan_since, a number, belongs.
  const std::vector<std::string> files{
      "",
      "{}",
      "[]",
      " \n{}\t\n",
      R"({"mode":"pick","mode":"all"})",
      R"({"month_day":300})",
      R"({"every_hours":-1})",
      R"({"at_min":1.5})",
      R"({"at_min":1e3})",
      R"({"days":null})",
      R"({"days":[1,256]})",
      R"({"picked":"Documents"})",
      R"({"dest":"/Volumes/x"})",
      R"({"phones":[{"key":"a","last":null}]})",
      R"({"terms_accepted":4294967296})",
      "\xEF\xBB\xBF{}",
      "{} x",
      "{\"mode\":\"\xFF\"}",
      "[\"all\",[],[],null,false,true,\"daily\",4,[1,3,5],\"day\",1,1,6,[],1200,false,0,[],true,\"extra\"]",
      "{",
  };
  for (const auto& text : files) {
    test::TestHome home;
    write_test_file(settings_path(), text);
    EXPECT_EQ(load_settings(), default_settings()) << text;
    // Loading must leave even a damaged text untouched; setting it aside is left to the next
    // update.
    EXPECT_EQ(read_test_file(settings_path()), text) << "reading never writes";
  }
  test::TestHome home;
  EXPECT_EQ(load_settings(), default_settings()) << "no file";
  // Loading without a file must not create one either.
  EXPECT_FALSE(fs::exists(settings_path()));
}

TEST(Settings, DefaultsAreTheDocumentedOnes) {
  const Settings s = default_settings();
  EXPECT_EQ(s.mode, "all");
  EXPECT_FALSE(s.dest);
  EXPECT_TRUE(s.watch_drive);
  EXPECT_EQ(s.freq, "daily");
  EXPECT_EQ(s.every_hours, 4u);
  EXPECT_EQ(s.days, (std::vector<uint8_t>{1, 3, 5}));
  EXPECT_EQ(s.month_mode, "day");
  EXPECT_EQ(s.month_wday, 6);
  EXPECT_EQ(s.at_min, 1200u);
  EXPECT_TRUE(s.cloud_fetch);
}

TEST(Settings, PartialRecordsTakeDefaultsForWhatIsMissing) {
  test::TestHome home;
  // The unknown key "note" is skipped with all it contains. An empty object for dest gives a Dest
  // with default fields, which is not the same as no dest, and a phone with just a key takes
  // defaults for the rest.
  write_test_file(settings_path(),
                  R"({"freq":"weekly","note":{"any":[1,2]},"dest":{},"phones":[{"key":"mac-1"}]})");
  Settings expected;
  expected.freq = "weekly";
  expected.dest = Dest{};
  expected.phones = {PhoneSetting{}};
  expected.phones[0].key = "mac-1";
  EXPECT_EQ(load_settings(), expected);

  // In the array form values are matched by position, in the order the fields are written: mode
  // first, then picked. Fields past the end of the array take their defaults.
  write_test_file(settings_path(), R"(["pick",["Documents"]])");
  expected = Settings{};
  expected.mode = "pick";
  expected.picked = {"Documents"};
  EXPECT_EQ(load_settings(), expected) << "the array form";
}

TEST(Settings, WritesThePrettyFormExactly) {
  test::TestHome home;
  Settings s;
  s.picked = {"Documents"};
  s.phones = {PhoneSetting{}};
  s.phones[0].key = "mac-1";
  s.phones[0].name = "Ann's \"phone\"";
  s.phones[0].last.errors = {"a\nb"};
  ASSERT_FALSE(write_settings(s));
  // Compared byte for byte, so the order of keys, the indent of two spaces, the empty lists on one
  // line and the lack of a final line break are all fixed here. A new or moved field has to be
  // entered in this text too.
  const std::string expected = R"({
  "mode": "all",
  "picked": [
    "Documents"
  ],
  "extra": [],
  "dest": null,
  "eject_after": false,
  "watch_drive": true,
  "freq": "daily",
  "every_hours": 4,
  "days": [
    1,
    3,
    5
  ],
  "month_mode": "day",
  "month_day": 1,
  "month_nth": 1,
  "month_wday": 6,
  "dates": [],
  "at_min": 1200,
  "setup_done": false,
  "terms_accepted": 0,
  "phones": [
    {
      "key": "mac-1",
      "name": "Ann's \"phone\"",
      "kind": "",
      "folder": "",
      "on": false,
      "last_ok": 0,
      "last_try": 0,
      "last": {
        "name": "",
        "files": 0,
        "bytes": 0,
        "kept": 0,
        "media": 0,
        "oldest": "",
        "newest": "",
        "also_in_backup": 0,
        "folder": "",
        "on_phone_files": 0,
        "on_phone_bytes": 0,
        "storage_total": 0,
        "storage_free": 0,
        "problem": "",
        "errors": [
          "a\nb"
        ]
      }
    }
  ],
  "cloud_fetch": true,
  "plan_since": 0
})";
  EXPECT_EQ(read_test_file(settings_path()), expected);
}

TEST(Settings, RoundTripKeepsEveryValue) {
  test::TestHome home;
  Settings s;
  s.mode = "pick";
  // A path outside ASCII, a backslash, quotation marks, a tab and a control character, which must
  // all survive escaping and reading back.
  s.extra = {"/Users/ann/Проекты", "C:\\odd \"quoted\"\tname", "\x01"};
  s.dest = Dest{"/Volumes/Backup", "removable", "Backup", "Quorvale"};
  // The largest 32-bit value, far outside what the save command allows. Writing and loading keep
  // it as it is, since ranges are applied by that command and not here.
  s.every_hours = 4294967295u;
  s.days = {0, 6};
  s.month_day = 0;
  s.month_wday = 255;
  s.dates = {"2026-02-28"};
  // Counts and times go to the ends of their 64-bit types, which would lose digits if they passed
  // through a floating-point number.
  PhoneRun last;
  last.files = UINT64_MAX;
  last.oldest = "2020-01";
  last.problem = "x";
  s.phones = {PhoneSetting{"mac-1", "Ann", "iphone", "Ann", true, -5, INT64_MAX, last}};
  s.plan_since = 1797000000;
  ASSERT_FALSE(write_settings(s));
  EXPECT_EQ(load_settings(), s);
}

TEST(Settings, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  test::TestHome home;
  // The text is well formed up to "oops", which makes the whole of it unreadable.
  write_test_file(settings_path(), "{\"mode\": \"pick\", oops");
  ASSERT_FALSE(update_settings([](Settings& s) { s.setup_done = true; }));
  const auto aside = kept_aside_files(home.data_dir(), "settings.json");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_test_file(aside[0]), "{\"mode\": \"pick\", oops");
  // Starts from defaults: the mode "pick" in the damaged text is not rescued, and the update is
  // applied to a fresh record.
  Settings expected;
  expected.setup_done = true;
  EXPECT_EQ(load_settings(), expected);
}

TEST(Settings, AnUnreadableFileThatCannotBeKeptAsideIsNeverReplaced) {
  test::TestHome home;
  const std::string damaged = "{\"mode\": \"pick\", oops";
  write_test_file(settings_path(), damaged);
  // Every name it could be kept under for the next seconds is taken.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  // Takes 999 names for each of five seconds: the bare name first, then the endings -2 to -999.
  // The update has to run within those seconds to find no free name.
  for (auto second = now; second < now + 5; ++second)
    for (int n = 1; n < 1000; ++n) {
      std::string name = "settings.json.unreadable-" + std::to_string(second);
      if (n > 1) name += "-" + std::to_string(n);
      write_test_file(home.data_dir() / name, "");
    }

  const auto error = update_settings([](Settings& s) { s.setup_done = true; });
  // With nowhere to put the damaged text, the update must give an error and leave the text in
  // place, since replacing it would lose the sole copy.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(read_test_file(settings_path()), damaged);
}

TEST(Settings, EveryWriteDropsTheCachedReportEvenWhenItFails) {
  test::TestHome home;
  // Even a null report counts as cached, which is enough to see whether a write drops it.
  store_report(nullptr, std::chrono::steady_clock::now());
  ASSERT_TRUE(cached_report());
  ASSERT_FALSE(write_settings(Settings{}));
  EXPECT_FALSE(cached_report());

  // A file where the data folder should be: the folder cannot be made, so the write fails.
  fs::remove_all(home.home() / "Library");
  write_test_file(home.home() / "Library", "not a folder");
  // Stored again because the successful write above has emptied the cache; without this the last
  // check would pass with nothing to drop.
  store_report(nullptr, std::chrono::steady_clock::now());
  const auto error = write_settings(Settings{});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("(os error "), std::string::npos) << *error;
  EXPECT_FALSE(cached_report());
}

TEST(Settings, ConcurrentWritersBothSurvive) {
  test::TestHome home;
  constexpr int rounds = 40;
  // Both threads change the same record but different lists. update_settings has to load, change
  // and write as one step, or one thread would write back a record that lacks the other's latest
  // entry. A failed assertion ends just the writer it happens in.
  auto writer = [](bool picked) {
    for (int i = 0; i < rounds; ++i)
      ASSERT_FALSE(update_settings([&](Settings& s) { (picked ? s.picked : s.extra).push_back(std::to_string(i)); }));
  };
  std::thread a(writer, true), b(writer, false);
  a.join();
  b.join();
  const Settings s = load_settings();
  // One entry per round in each list, so a single lost update shows as 39 instead of 40.
  EXPECT_EQ(s.picked.size(), size_t(rounds));
  EXPECT_EQ(s.extra.size(), size_t(rounds));
}

}  // namespace
}  // namespace qv
