// Whose a backup folder is, through the real program on real drives (tmpfs): a backup never goes
// into a folder that is another computer's backup or the user's own files, whatever its name, its
// place or its "Older copies"; and a folder of ours is always taken back: on either of two drives
// that take turns at one place, and after the program's records were lost. Another computer
// differs from this one in its computer name and its home folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "fakes/engine/small_mount.h"
#include "fakes/setup/backup_computers.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kOtherComputer = "Ann's Mac";

class BackupFolderOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!first_.mounted()) GTEST_SKIP() << "mounting a tmpfs drive needs root";
  }
  // The other computer keeps its backup in a folder of that name on the drive at the place: two
  // backups, the second replacing its recipes, so it holds a dated set of older copies.
  void their_backup(const std::string& folder, const std::string& first_video = "") {
    write_test_file(theirs_.documents() / "recipes.txt", "soup");
    if (!first_video.empty()) write_test_file(theirs_.documents() / "video.mov", first_video);
    Program program(theirs_, ours_.volumes());
    ASSERT_EQ(program.pick(place_, folder)["ok"], true);
    ASSERT_TRUE(finished(program.back_up()));
    write_test_file(theirs_.documents() / "recipes.txt", "soup and bread");
    if (!first_video.empty()) write_test_file(theirs_.documents() / "video.mov", "trimmed");
    ASSERT_TRUE(finished(program.back_up()));
  }

  Computer ours_{"Test Mac"};
  Computer theirs_{kOtherComputer};
  const fs::path place_ = ours_.volumes() / "Backup Drive";
  TempFolder shelf_{"qv-drives"};
  SmallMount first_{shelf_ / "first", "1g"};
};

// 1. Another drive of the same label at the backup drive's place, holding a folder of the backup
// folder's name: another computer's backup (also on a fuller drive, where making room would prune
// its older copies, and under a name the user gave), or the user's own files.
TEST_F(BackupFolderOwner, AnotherDriveAtThePlaceIsNeverBackedInto) {
  struct Case {
    std::string what, our_folder;
    bool their_backup;
    std::string size;
  };
  for (const Case& c : {Case{"another computer's backup", "", true, "1g"},
                        Case{"the user's own files", "", false, "1g"},
                        Case{"another computer's backup on a fuller drive", "", true, "700m"},
                        Case{"another computer's backup under a name of the user's", "Family Backup", true, "1g"}}) {
    SCOPED_TRACE(c.what);
    ours_.forget_records();
    theirs_.forget_records();
    SmallMount own(shelf_ / ("own " + c.what), "1g"), other(shelf_ / ("other " + c.what), c.size);
    write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
    Program program(ours_, ours_.volumes());
    ASSERT_TRUE(own.plug_in_at(place_));
    const json picked = program.pick(place_, c.our_folder);
    ASSERT_EQ(picked["ok"], true) << picked;
    const std::string name = fs::path(picked["folder"].get<std::string>()).filename();
    ASSERT_TRUE(finished(program.back_up()));
    ASSERT_TRUE(own.unplug_from(place_));

    ASSERT_TRUE(other.plug_in_at(place_));
    if (c.their_backup) {
      their_backup(name, c.size == "700m" ? std::string(100 << 20, 'v') : "");
      if (c.size == "700m") write_test_file(place_ / "Movies.dmg", std::string(110 << 20, 'm'));
    } else {
      write_test_file(place_ / name / "taxes-2025.pdf", "the only copy");
      write_test_file(place_ / name / "kids/drawing.png", "the only copy");
    }
    const auto before = entries_in(place_);
    const std::string error = error_of(program.back_up());
    EXPECT_NE(error.find(c.their_backup ? "holds the backup of another computer, \"Ann's Mac\", not this backup"
                                        : "holds other files, not this backup"),
              std::string::npos)
        << error;
    EXPECT_EQ(entries_in(place_), before) << "nothing on the other drive is moved, pruned or written";
    ASSERT_TRUE(other.unplug_from(place_));
  }
}

// 2. Two computers set up on one drive on the same day with the name left blank: each keeps its
// own folder, and neither backup moves the other's files.
TEST_F(BackupFolderOwner, TwoComputersOnOneDriveKeepTheirOwnFolders) {
  ASSERT_TRUE(first_.plug_in_at(place_));
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
  write_test_file(theirs_.documents() / "recipes.txt", "soup");
  Program mine(ours_, ours_.volumes());
  const json my_pick = mine.pick(place_, "");
  ASSERT_EQ(my_pick["status"], "created");
  ASSERT_TRUE(finished(mine.back_up()));

  json their_pick;
  {
    Program other(theirs_, ours_.volumes());
    their_pick = other.pick(place_, "");
    EXPECT_EQ(their_pick["status"], "created") << their_pick;
    ASSERT_TRUE(finished(other.back_up()));
  }
  ASSERT_NE(their_pick["folder"], my_pick["folder"]);
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann, again");
  ASSERT_TRUE(finished(mine.back_up()));
  {
    Program other(theirs_, ours_.volumes());
    ASSERT_TRUE(finished(other.back_up()));
  }
  const fs::path my_folder = my_pick["folder"].get<std::string>(), their_folder = their_pick["folder"].get<std::string>();
  EXPECT_EQ(read_test_file(my_folder / "Documents/letter.txt"), "Dear Ann, again");
  EXPECT_EQ(read_test_file(their_folder / "Documents/recipes.txt"), "soup");
  EXPECT_FALSE(fs::exists(their_folder / "Older copies")) << "their backup moved nothing of theirs";
  for (const auto& [rel, entry] : entries_in(my_folder / "Older copies")) {
    if (!entry.starts_with("file")) continue;
    EXPECT_TRUE(rel.ends_with("Documents/letter.txt")) << "only my own old letter is an older copy: " << rel;
  }
}

// 3. A folder of the user's picked by its name: one named like the program's own folders, and one
// holding a folder "Older copies" of the user's. Neither is taken, with the name typed or left blank.
TEST_F(BackupFolderOwner, AFolderOfTheUsersIsNeverTakenByItsName) {
  ASSERT_TRUE(first_.plug_in_at(place_));
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
  write_test_file(place_ / "Quorvale Backup 2020/taxes-2025.pdf", "the only copy");
  write_test_file(place_ / "Work/Older copies/Invoices/january.pdf", "the only copy");
  write_test_file(place_ / "Work/Older copies/notes.txt", "the only copy");
  write_test_file(place_ / "Work/plan.txt", "the only copy");
  const auto before = entries_in(place_);
  Program program(ours_, ours_.volumes());
  for (const std::string name : {"Quorvale Backup 2020", "Work"}) {
    const json refused = program.pick(place_, name);
    EXPECT_EQ(refused["ok"], false) << name;
    EXPECT_EQ(refused["message"], "There is already a folder called " + (place_ / name).string() +
                                      " there with other files in it. Pick another name, so that the backup never "
                                      "moves files that are not its own.");
  }
  const json blank = program.pick(place_, "");
  EXPECT_EQ(blank["status"], "created") << blank;
  ASSERT_TRUE(finished(program.back_up()));
  for (const auto& [rel, digest] : before) EXPECT_EQ(entries_in(place_)[rel], digest) << rel;
}

// 4. Two drives of one label, each with its own "Family Backup", take turns at one place: each is
// backed into in its turn, and each is found again when picked.
TEST_F(BackupFolderOwner, TwoDrivesOfOneLabelTakeTurns) {
  SmallMount second(shelf_ / "second", "1g");
  Program program(ours_, ours_.volumes());
  for (SmallMount* drive : {&first_, &second}) {
    ASSERT_TRUE(drive->plug_in_at(place_));
    write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
    EXPECT_EQ(program.pick(place_, "Family Backup")["status"], "created");
    ASSERT_TRUE(finished(program.back_up()));
    ASSERT_TRUE(drive->unplug_from(place_));
  }
  for (int turn = 0; turn < 2; ++turn) {
    for (SmallMount* drive : {&first_, &second}) {
      ASSERT_TRUE(drive->plug_in_at(place_));
      const std::string letter = "Dear Ann" + std::string(turn + 1, '!');  // a new size: changed however close in time
      write_test_file(ours_.documents() / "letter.txt", letter);
      const json job = program.back_up();
      EXPECT_TRUE(finished(job)) << job;
      EXPECT_EQ(read_test_file(place_ / "Family Backup/Documents/letter.txt"), letter);
      const json found = program.pick(place_, turn == 0 ? "Family Backup" : "");
      EXPECT_EQ(found["status"], "found") << found;
      EXPECT_EQ(found["folder"], (place_ / "Family Backup").string());
      ASSERT_TRUE(drive->unplug_from(place_));
    }
  }
}

// 5. After another computer's drive stood at the place, its backup in a folder of the same name, the
// user's own drive is still ours.
TEST_F(BackupFolderOwner, OurDriveStaysOursAfterAnotherStoodInItsPlace) {
  SmallMount other(shelf_ / "other", "1g");
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
  Program program(ours_, ours_.volumes());
  ASSERT_TRUE(first_.plug_in_at(place_));
  const json picked = program.pick(place_, "Family Backup");
  ASSERT_EQ(picked["status"], "created");
  ASSERT_TRUE(finished(program.back_up()));
  ASSERT_TRUE(first_.unplug_from(place_));

  ASSERT_TRUE(other.plug_in_at(place_));
  their_backup(fs::path(picked["folder"].get<std::string>()).filename());
  EXPECT_FALSE(finished(program.back_up()));
  ASSERT_TRUE(other.unplug_from(place_));

  ASSERT_TRUE(first_.plug_in_at(place_));
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann, again");
  const json job = program.back_up();
  EXPECT_TRUE(finished(job)) << job;
  EXPECT_EQ(read_test_file(fs::path(picked["folder"].get<std::string>()) / "Documents/letter.txt"), "Dear Ann, again");
}

// 6. This computer's records are lost (a reinstall, a deleted data folder): its own backup folder
// is taken back when the drive is picked again, with the name left blank or typed, and its next
// backup leaves the unchanged files as they are. Another computer is still refused it.
TEST_F(BackupFolderOwner, RecordsLostOnThisComputerTakeItsFolderBack) {
  ASSERT_TRUE(first_.plug_in_at(place_));
  write_test_file(ours_.documents() / "letter.txt", "Dear Ann");
  const fs::path folder = place_ / "Family Backup";
  {
    Program program(ours_, ours_.volumes());
    ASSERT_EQ(program.pick(place_, "Family Backup")["status"], "created");
    ASSERT_TRUE(finished(program.back_up()));
  }
  for (const std::string typed : {"", "Family Backup"}) {
    SCOPED_TRACE("named \"" + typed + "\"");
    ours_.forget_records();
    Program program(ours_, ours_.volumes());
    const json found = program.pick(place_, typed);
    EXPECT_EQ(found["status"], "found") << found;
    EXPECT_EQ(found["folder"], folder.string());
    const json job = program.back_up();
    ASSERT_TRUE(finished(job)) << job;
    EXPECT_EQ(job["result"]["files_new"], 0);
    EXPECT_EQ(job["result"]["files_changed"], 0);
    EXPECT_FALSE(fs::exists(folder / "Older copies"));
  }
  Program other(theirs_, ours_.volumes());
  const json refused = other.pick(place_, "Family Backup");
  EXPECT_EQ(refused["message"], "The folder " + folder.string() +
                                    " holds the backup of another computer, \"Test Mac\". Pick another name, so that "
                                    "each backup keeps to its own folder.");
}

}  // namespace
}  // namespace qv::test
