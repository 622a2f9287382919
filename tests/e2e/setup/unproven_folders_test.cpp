// Nothing is written into, renamed or taken unless it is proven ours, through the real program on
// real drives (tmpfs): a mark the program cannot read is someone's backup all the same; "Rename the
// backup folder" renames only a folder of ours; a blank name takes only a folder proven ours; and
// the place's preview and row tell before the click what "Use this folder" will do. In every
// refused case every entry on the drive, the mark too, stays byte for byte as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/name.h"
#include "fakes/engine/small_mount.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/sim_phones.h"
#include "fakes/setup/backup_computers.h"
#include "fakes/setup/setup_page.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kId = "5f0c2d9e8a7b41c3a6e2d1f09b8c7a65";
const std::string kPhoneKey = "mac-00008030-001A";
const std::string kMarkName(kBackupFolderMarkName);

std::string anns_mark() { return backup_folder_mark_text({kId, BackupFolderOwner{"Ann's Mac", "ann", "/Users/ann", ""}}); }

// Another computer's backup: current copies, and a dated set of older copies.
void lay_out_their_backup(const fs::path& folder) {
  write_test_file(folder / "Documents/recipes.txt", "soup and bread");
  write_test_file(folder / "Older copies/2026-12-01 09.05 PM/Documents/recipes.txt", "soup");
}

// The entries of the whole drive but those under one folder.
std::map<std::string, std::string> entries_besides(const fs::path& drive, const std::string& folder) {
  auto entries = entries_in(drive);
  std::erase_if(entries, [&](const auto& entry) { return fs::path(entry.first).begin()->string() == folder; });
  return entries;
}

std::string unreadable_words(const fs::path& folder) {
  return "The folder " + folder.string() + " is marked as a backup, but its mark can't be read";
}

class UnprovenFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!drive_.mounted()) GTEST_SKIP() << "mounting a tmpfs drive needs root";
  }
  // The backup drive at its place; drives may take turns there instead.
  bool plug_in() { return drive_.plug_in_at(place_); }
  void empty_the_drive() const {
    for (const auto& entry : fs::directory_iterator(place_)) fs::remove_all(entry.path());
  }
  json dest(const std::string& folder) const {
    return json{{"root", place_.string()}, {"kind", "removable"}, {"label", "Backup Drive"}, {"folder", folder}};
  }

  Computer ours_{"Test Mac"};
  const fs::path place_ = ours_.volumes() / "Backup Drive";
  TempFolder shelf_{"qv-unproven"};
  SmallMount drive_{shelf_ / "drive", "1g"};
};

// 1. Another computer's backup whose mark this release cannot read, under today's default name:
// a typed name, a blank name, a backup and a phone's copy all leave it as it is.
TEST_F(UnprovenFolders, AMarkThatCannotBeReadIsNeverTakenForNoMark) {
  const std::string json_start = std::string(R"({"id":")") + kId + R"(","computer":)";
  const std::pair<const char*, std::function<void(const fs::path&)>> marks[] = {
      {"a link", [](const fs::path& mark) {
         write_test_file(mark.parent_path() / "Documents/mark.txt", anns_mark());
         fs::create_symlink("Documents/mark.txt", mark);
       }},
      {"a pipe", [](const fs::path& mark) { ASSERT_EQ(::mkfifo(mark.c_str(), 0644), 0); }},
      {"a folder", [](const fs::path& mark) { fs::create_directories(mark); }},
      {"an empty file", [](const fs::path& mark) { write_test_file(mark, ""); }},
      {"a null in a field", [&](const fs::path& mark) {
         write_test_file(mark, json_start + R"(null,"user":"ann","home":"/Users/ann","hardware":""})");
       }},
      {"a number in a field", [&](const fs::path& mark) {
         write_test_file(mark, json_start + R"("Ann's Mac","user":501,"home":"/Users/ann","hardware":""})");
       }},
      {"no hardware key", [&](const fs::path& mark) {
         write_test_file(mark, json_start + R"("Ann's Mac","user":"ann","home":"/Users/ann"})");
       }},
      {"an id in capitals", [](const fs::path& mark) { write_test_file(mark, "5F0C2D9E8A7B41C3A6E2D1F09B8C7A65\n"); }},
      {"a bare id ending in CRLF", [](const fs::path& mark) { write_test_file(mark, std::string(kId) + "\r\n"); }},
      {"a mark over 16 KB", [](const fs::path& mark) { write_test_file(mark, anns_mark() + std::string(16 * 1024, ' ')); }},
  };
  ASSERT_TRUE(plug_in());
  SimPhones phones;
  phones.plug("ann", {{"name", "Ann's iPhone"}, {"persistent_id", "00008030-001A"}, {"vendor_id", 1452}, {"product", "iPhone"}},
              {{"DCIM/100APPLE/IMG_0001.JPG", "jpeg"}});
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
  Program program(ours_, ours_.volumes(), phones.env());
  program.wait_for_phone(kPhoneKey);
  const std::string name = default_backup_folder_name();
  const fs::path theirs = place_ / name;
  const std::string job_refusal = unreadable_words(theirs) +
                                  ": another drive may be plugged in under the same name. Pick where to keep the "
                                  "backup again, so that each backup keeps to its own folder.";

  for (const auto& mark : marks) {
    SCOPED_TRACE(mark.first);
    const auto lay_out = [&] {
      empty_the_drive();
      lay_out_their_backup(theirs);
      mark.second(theirs / kMarkName);
      return entries_in(place_);
    };
    auto before = lay_out();
    const json typed = program.pick(place_, name);
    EXPECT_EQ(typed["message"], unreadable_words(theirs) + ". Pick another name, so that each backup keeps to its own folder.");
    EXPECT_EQ(entries_in(place_), before);

    before = lay_out();
    const json blank = program.pick(place_, "");
    EXPECT_EQ(blank["folder"], (place_ / (name + " (2)")).string()) << blank;
    EXPECT_EQ(entries_besides(place_, name + " (2)"), before);

    before = lay_out();
    ours_.write_settings({{"dest", dest(name)}, {"freq", "manual"}});
    EXPECT_EQ(error_of(program.back_up()), job_refusal);
    EXPECT_EQ(entries_in(place_), before);

    before = lay_out();
    EXPECT_EQ(error_of(program.back_up_phone(kPhoneKey)), job_refusal);
    EXPECT_EQ(entries_in(place_), before);
  }
}

// 2. Another drive of the same label stands where the backup drive was, with a folder of the backup
// folder's name: another computer's backup, the user's own files without a mark, or a backup whose
// mark can't be read. None is renamed; the user's own drive, back again, is.
TEST_F(UnprovenFolders, RenameTakesOnlyOurBackupFolder) {
  SmallMount own(shelf_ / "own", "1g");
  ASSERT_TRUE(own.plug_in_at(place_));
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
  Program program(ours_, ours_.volumes());
  ASSERT_EQ(program.pick(place_, "Family Backup")["status"], "created");
  ASSERT_TRUE(finished(program.back_up()));
  ASSERT_TRUE(own.unplug_from(place_));

  const fs::path folder = place_ / "Family Backup";
  const std::string elsewhere = ": another drive may be plugged in under the same name. Nothing was renamed.";
  const std::pair<const char*, std::function<std::string()>> others[] = {
      {"another computer's backup", [&] {
         lay_out_their_backup(folder);
         write_test_file(folder / kMarkName, anns_mark());
         return "The folder " + folder.string() + " holds the backup of another computer, \"Ann's Mac\", not this backup";
       }},
      {"the user's own files", [&] {
         write_test_file(folder / "taxes-2025.pdf", "the only copy");
         write_test_file(folder / "kids/drawing.png", "the only copy");
         return "The folder " + folder.string() + " holds other files, not this backup";
       }},
      {"a backup whose mark can't be read", [&] {
         lay_out_their_backup(folder);
         write_test_file(folder / kMarkName, "");
         return unreadable_words(folder);
       }},
  };
  for (const auto& [what, lay_out] : others) {
    SCOPED_TRACE(what);
    SmallMount other(shelf_ / what, "1g");
    ASSERT_TRUE(other.plug_in_at(place_));
    const std::string words = lay_out();
    const auto before = entries_in(place_);
    const json refused = program.rename("Family Photos");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["message"], words + elsewhere);
    EXPECT_EQ(entries_in(place_), before);
    EXPECT_EQ(program.app().run_js("return (await QvShell.invoke('overview')).settings.dest.folder"), "Family Backup");
    ASSERT_TRUE(other.unplug_from(place_));
  }

  ASSERT_TRUE(own.plug_in_at(place_));
  const json renamed = program.rename("Family Photos");
  EXPECT_EQ(renamed["status"], "renamed") << renamed;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(read_test_file(place_ / "Family Photos/Documents/letter.txt"), "Dear Ann");
  const json job = program.back_up();
  ASSERT_TRUE(finished(job));
  EXPECT_EQ(job["result"]["files_new"], 0);
  ASSERT_TRUE(own.unplug_from(place_));
}

// 3. Mac 1's backup from before marks, with dated sets, under today's default name. Mac 2 (another
// computer name, user and home) is set up on the same drive with the name left blank: it gets a
// folder of its own, and Mac 1's backup stays Mac 1's.
TEST_F(UnprovenFolders, ABlankNamePassesOverAnotherComputersBackupFromBeforeMarks) {
  ASSERT_TRUE(plug_in());
  const Computer& mac1 = ours_;
  const Computer mac2("Ann's Mac", "ann");
  write_test_file(mac1.documents() / "letter.txt", "Dear Ann");
  write_test_file(mac2.documents() / "recipes.txt", "soup");
  fs::path first;
  {
    Program program(mac1, mac1.volumes());
    const json picked = program.pick(place_, "");
    ASSERT_EQ(picked["status"], "created");
    first = picked["folder"].get<std::string>();
    ASSERT_TRUE(finished(program.back_up()));
    write_test_file(mac1.documents() / "letter.txt", "Dear Ann, again");
    ASSERT_TRUE(finished(program.back_up()));
  }
  ASSERT_TRUE(fs::is_directory(first / "Older copies"));
  fs::remove(first / kMarkName);  // as the release before marks left it
  const auto before = entries_in(first);

  {
    Program program(mac2, mac1.volumes());
    const json picked = program.pick(place_, "");
    EXPECT_EQ(picked["status"], "created") << picked;
    EXPECT_NE(picked["folder"], first.string());
    ASSERT_TRUE(finished(program.back_up()));
  }
  EXPECT_EQ(entries_in(first), before);

  Program program(mac1, mac1.volumes());
  write_test_file(mac1.documents() / "letter.txt", "Dear Ann, once more");
  const json job = program.back_up();
  ASSERT_TRUE(finished(job)) << job;
  EXPECT_EQ(read_test_file(first / "Documents/letter.txt"), "Dear Ann, once more");
  const auto mark = read_backup_folder_mark(first);
  ASSERT_TRUE(mark && mark->owner);
  EXPECT_EQ(mark->owner->computer, "Test Mac");
}

// 4. Typing a name tells at once, in the preview and on the drive's row, what "Use this folder"
// will do with that folder; a refused one can't be clicked, and set_destination gives the same words.
TEST_F(UnprovenFolders, ThePreviewAndTheRowTellTheJudgementBeforeTheClick) {
  ASSERT_TRUE(plug_in());
  lay_out_their_backup(place_ / "Ann's Backup");
  write_test_file(place_ / "Ann's Backup" / kMarkName, anns_mark());
  lay_out_their_backup(place_ / "Cut Short");
  write_test_file(place_ / "Cut Short" / kMarkName, "");
  lay_out_their_backup(place_ / "Earlier Backup");
  write_test_file(place_ / "Photos/img.jpg", "the only copy");
  const auto before = entries_in(place_);

  Program program(ours_, ours_.volumes());
  PageDriver page(program.app());
  accept_terms(page);
  page.js("go('dest'); return true;");
  page.wait_for("S.drives && S.screen === 'dest'");
  press(page, "[data-root=" + json(place_.string()).dump() + "]");
  page.wait_for("S.destPick && document.querySelector('#new-path')");

  const auto path = [&](const std::string& name) { return (place_ / name).string(); };
  struct Case {
    std::string typed, preview, row;
    bool refused;
  };
  const Case cases[] = {
      {"Ann's Backup",
       "The folder " + path("Ann's Backup") + " holds the backup of another computer, \"Ann's Mac\". Pick another "
       "name, so that each backup keeps to its own folder.",
       "Ann's Backup holds the backup of another computer, \"Ann's Mac\"", true},
      {"Cut Short", unreadable_words(place_ / "Cut Short") + ". Pick another name, so that each backup keeps to its own folder.",
       "Cut Short is marked as a backup, but its mark can't be read", true},
      {"Photos",
       "There is already a folder called " + path("Photos") + " there with other files in it. Pick another name, so "
       "that the backup never moves files that are not its own.",
       "Photos holds other files", true},
      {"Earlier Backup",
       path("Earlier Backup") + " holds an earlier backup. It will be continued, and its files that are not on this Mac "
       "move into \"Older copies\".",
       "the backup in Earlier Backup will be continued", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    page.type("#newfolder", c.typed);
    page.wait_for("document.querySelector('#new-verdict').innerText.trim() === " + js_text(c.preview));
    EXPECT_EQ(page.text("#pick-verdict"), "\u00b7 " + c.row);
    EXPECT_EQ(page.js("return document.querySelector('#new-preview').hidden"), c.refused);
    EXPECT_EQ(page.js("return document.querySelector('#use-dest').disabled"), c.refused);
    if (c.typed == "Ann's Backup") program.app().shot("setup/preview-anothers-backup");
    if (c.refused) {
      const json answer = program.pick(place_, c.typed);
      EXPECT_EQ(answer["message"], c.preview) << "the click would say the same";
    }
  }
  program.app().shot("setup/preview-earlier-backup");
  // Each key press asks again: a thousand questions at once all get the same answer.
  const json answers = page.js("const asked = Array.from({ length: 1000 }, (_, i) => QvShell.invoke("
                               "'backup_folder_verdict', { root: " + js_text(place_.string()) +
                               ", folder: i % 2 ? 'Cut Short' : 'Earlier Backup' }));"
                               "return [...new Set((await Promise.all(asked)).map((a) => a.verdict))].sort();");
  EXPECT_EQ(answers, json::array({"continued", "refused"}));
  page.type("#newfolder", "New Backup");
  EXPECT_EQ(page.text("#new-verdict"), "");
  EXPECT_EQ(page.text("#new-preview"), "Your files will be copied into " + path("New Backup") + ", exactly as they are on this Mac.");
  EXPECT_EQ(entries_in(place_), before);

  page.type("#newfolder", "Earlier Backup");
  page.wait_for("!document.querySelector('#use-dest').disabled && document.querySelector('#new-verdict').innerText !== ''");
  press(page, "#use-dest");
  dismiss_message(page, "is already there. New backups add to it.");
  EXPECT_EQ(stored_settings(page)["dest"]["folder"], "Earlier Backup");
  EXPECT_EQ(page.faults(), json::array());
}

}  // namespace
}  // namespace qv::test
