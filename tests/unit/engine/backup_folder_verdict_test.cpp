// Whose a folder is: what its mark says, what the record keeps, and what a blank name then picks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/system_info.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/name.h"
#include "engine/backup_folder/blank_name.h"
#include "engine/backup_folder/known_folders.h"
#include "engine/backup_folder/judgement.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// 32 lowercase hexadecimal digits, the form of id that the reader accepts; the same digits in
// capitals are refused below.
constexpr const char* kId = "5f0c2d9e8a7b41c3a6e2d1f09b8c7a65";

// Uses the program's own writer, so the marks in these tests have the very form that it puts on a
// drive.
std::string owner_mark(const BackupFolderOwner& owner, const std::string& id = kId) {
  return backup_folder_mark_text({id, owner});
}

// Its hardware is left empty, so it also covers an owner whose computer is known by name only.
BackupFolderOwner another_computer() { return {"Ann's Mac", "ann", "/Users/ann", ""}; }

class BackupFolderVerdict : public ::testing::Test {
 protected:
  fs::path folder(const std::string& name) const { return dir_ / name; }
  void put(const std::string& rel, const std::string& bytes) const { write_test_file(dir_ / rel, bytes); }
  // The tests also use this to make the folder itself: many folders below exist only because a
  // mark was put into them.
  void mark(const std::string& name, const std::string& text) const {
    put(name + "/" + std::string(kBackupFolderMarkName), text);
  }

  // Declared before the variable that uses its path, since members are initialised in the order of
  // declaration.
  TempFolder dir_{"qv-verdict"};
  // Each test gets an empty record of its own, so what one test remembers can't make a folder ours
  // in another.
  ScopedEnv data_dir_{"QV_APP_DATA_DIR", (dir_ / "data").string()};  // the record of backup folders
};

TEST_F(BackupFolderVerdict, AMarkReadsInItsOldAndNewFormsAndNothingElse) {
  const BackupFolderOwner owner{"Jo's Mac", "jo", "/Users/jo", "6F3C1D2A-8B4E-4C1F-9A3D-2E5B7C9D0F11"};
  struct Case {
    std::string text;
    std::optional<BackupFolderMark> read;
  };
  // A mark with a computer name this long is refused although its JSON is well formed.
  const std::string big_name(1025, 'x');
  // Two forms are read: the bare id with at most one newline, and the JSON with all five fields.
  // The refused ones have a second newline, capitals, no hardware field, a short id or a number
  // where text belongs. The last is a valid mark followed by 16384 spaces, so it is refused for
  // its size alone.
  const Case cases[] = {
      {std::string(kId), BackupFolderMark{kId, std::nullopt}},
      {std::string(kId) + "\n", BackupFolderMark{kId, std::nullopt}},
      {owner_mark(owner), BackupFolderMark{kId, owner}},
      {std::string(kId) + "\n\n", std::nullopt},
      {"5F0C2D9E8A7B41C3A6E2D1F09B8C7A65", std::nullopt},
      {R"({"id":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","computer":"a","user":"b","home":"c"})", std::nullopt},
      {R"({"id":"5f0c2d9e","computer":"a","user":"b","home":"c","hardware":""})", std::nullopt},
      {R"({"id":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","computer":1,"user":"b","home":"c","hardware":""})", std::nullopt},
      {owner_mark({big_name, "jo", "/Users/jo", ""}), std::nullopt},
      {owner_mark(owner) + std::string(16 * 1024, ' '), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each pass replaces the mark in the same folder, so a result can't come from an earlier case.
    mark("marked", c.text);
    const FoundMark found = find_backup_folder_mark(folder("marked"));
    EXPECT_EQ(found.state, c.read ? MarkState::readable : MarkState::unreadable) << c.text.substr(0, 120);
    EXPECT_EQ(found.mark.has_value(), c.read.has_value()) << c.text.substr(0, 120);
    // Both must hold a value before they are dereferenced, because a failed EXPECT above does not
    // stop the loop.
    if (found.mark && c.read) {
      EXPECT_EQ(found.mark->id, c.read->id);
      EXPECT_EQ(found.mark->owner, c.read->owner) << c.text;
    }
  }
  // Any other entry at the mark's name is a mark that cannot be read, never no mark; a link is
  // never followed: a drive may point the mark's name anywhere.
  const fs::path entry = std::string(kBackupFolderMarkName);
  mark("real", owner_mark(owner));
  fs::create_directories(folder("linked"));
  // The link leads to a valid mark, so following it would show up as a readable result.
  fs::create_symlink(folder("real") / entry, folder("linked") / entry);
  fs::create_directories(folder("a folder") / entry);
  fs::create_directories(folder("a pipe"));
  // Opening a pipe to read normally waits for a writer, and there is none here. The entry has to
  // be recognised as no regular file without blocking on it.
  ASSERT_EQ(::mkfifo((folder("a pipe") / entry).c_str(), 0644), 0);
  for (const char* name : {"linked", "a folder", "a pipe"}) {
    EXPECT_EQ(find_backup_folder_mark(folder(name)).state, MarkState::unreadable) << name;
    // This call gives the same empty answer for an unreadable mark as for no mark; only the state
    // from find_backup_folder_mark() tells them apart.
    EXPECT_EQ(read_backup_folder_mark(folder(name)), std::nullopt) << name;
  }
  fs::create_directories(folder("unmarked"));
  EXPECT_EQ(find_backup_folder_mark(folder("unmarked")).state, MarkState::none);
  EXPECT_EQ(find_backup_folder_mark(folder("not there")).state, MarkState::none);
}

TEST(OwnerOfABackupFolder, IsOneComputerAndUser) {
  const BackupFolderOwner jo{"Jo's Mac", "jo", "/Users/jo", "AAAA"};
  // Hardware decides when both sides have it, even against the computer's name. User and home must
  // match in every case: "/Users/jo2" fails although the hardware is equal.
  const std::pair<BackupFolderOwner, bool> cases[] = {
      {jo, true},
      {{"Jo's MacBook", "jo", "/Users/jo", "AAAA"}, true},   // renamed computer, same hardware
      {{"Jo's Mac", "jo", "/Users/jo", "BBBB"}, false},      // another computer of the same name
      {{"Jo's Mac", "jo", "/Users/jo", ""}, true},           // hardware unknown: the name decides
      {{"Ann's Mac", "jo", "/Users/jo", ""}, false},
      {{"Jo's Mac", "ann", "/Users/jo", "AAAA"}, false},     // another user
      {{"Jo's Mac", "jo", "/Users/jo2", "AAAA"}, false},     // another account's home
  };
  for (const auto& [other, same] : cases)
    EXPECT_EQ(same_computer_and_user(jo, other), same) << other.computer << " " << other.user << " " << other.hardware;
}

TEST(PlatformUuid, ReadFromTheRegistryListing) {
  // The value is taken from its own key's line, past the serial number. An empty value, one with
  // characters such as ";" or spaces, one of 65 characters and a line without "=" all give an
  // empty result, so the hardware then counts as unknown.
  const std::pair<std::string, std::string> cases[] = {
      {"  \"IOPlatformSerialNumber\" = \"C02\"\n  \"IOPlatformUUID\" = \"6F3C1D2A-8B4E-4C1F\"\n", "6F3C1D2A-8B4E-4C1F"},
      {"\"IOPlatformUUID\" = \"\"", ""},
      {"\"IOPlatformUUID\" = \"6F3C; rm -rf /\"", ""},
      {"\"IOPlatformUUID\" \"6F3C\"", ""},
      {"\"IOPlatformUUID\" = \"" + std::string(65, 'A') + "\"", ""},
      {"no such device", ""},
  };
  for (const auto& [listing, uuid] : cases) EXPECT_EQ(platform_uuid_in(listing), uuid) << listing;
}

TEST_F(BackupFolderVerdict, WhereThereIsAMarkTheMarkDecides) {
  fs::create_directories(folder("empty"));
  // A temporary file left from writing a mark is not content: a folder with nothing else is judged
  // like an empty one.
  put("only a mark's leftover/." + std::string(kBackupFolderMarkName) + ".tmp-1", "");
  fs::create_directories(folder("recorded"));
  // This both enters the folder in the record and marks it, which is what makes it ours.
  remember_backup_folder(folder("recorded"));
  // The mark names this computer and user, but the record has no entry for the folder, so it is
  // ours_unrecorded.
  mark("lost record", owner_mark(this_backup_owner()));
  put("lost record/Documents/a.txt", "a");
  mark("theirs", owner_mark(another_computer()));
  mark("theirs, empty", owner_mark(another_computer()));
  // A bare id names no owner and the record doesn't know it, so the folder counts as another's.
  mark("bare id", kId);
  put("bare id/Documents/a.txt", "a");
  // Without a mark, dated sets inside "Older copies" are what identifies an earlier backup.
  put("before marks/Older copies/2026-01-01 01.00 AM/a.txt", "a");
  put("before marks/Documents/a.txt", "a");
  // One entry that is not named like a dated set is enough to make the whole folder the user's,
  // although a proper set lies beside it.
  put("user's older copies/Older copies/Invoices/a.pdf", "a");
  put("user's older copies/Older copies/2026-01-01 01.00 AM/a.txt", "a");
  // A name like our default proves nothing by itself.
  put("Quorvale Backup 2020/a.txt", "a");
  put("linked sets/target/2026-01-01 01.00 AM/a.txt", "a");
  // The sets can be reached only through a link, and that does not count as an "Older copies"
  // folder.
  fs::create_symlink(folder("linked sets/target"), folder("linked sets/Older copies"));
  mark("cut short", "");
  // The dated set would make this from_before_marks if there were no mark. A mark that is there
  // but can't be read takes precedence, and "\r\n" is not an ending the reader accepts.
  mark("unreadable before marks", std::string(kId) + "\r\n");
  put("unreadable before marks/Older copies/2026-01-01 01.00 AM/a.txt", "a");

  using S = FolderStanding;
  const std::pair<const char*, S> cases[] = {
      {"absent", S::absent},
      {"empty", S::absent},
      {"only a mark's leftover", S::absent},
      {"recorded", S::ours},
      {"lost record", S::ours_unrecorded},
      {"theirs", S::anothers_backup},
      {"theirs, empty", S::anothers_backup},
      {"bare id", S::anothers_backup},
      {"before marks", S::from_before_marks},
      {"user's older copies", S::users_files},
      {"Quorvale Backup 2020", S::users_files},
      {"linked sets", S::users_files},
      {"cut short", S::unreadable_mark},
      {"unreadable before marks", S::unreadable_mark},
  };
  for (const auto& [name, standing] : cases) {
    const FolderVerdict verdict = judge_backup_folder(folder(name));
    EXPECT_EQ(verdict.standing, standing) << name;
    // Four standings may take the backup: absent, ours, ours_unrecorded and from_before_marks.
    EXPECT_EQ(verdict.may_hold_the_backup(),
              standing != S::anothers_backup && standing != S::unreadable_mark && standing != S::users_files)
        << name;
  }
  // The computer's name comes from the mark, so a bare id gets the general wording.
  EXPECT_EQ(anothers_backup_words(judge_backup_folder(folder("theirs"))), "the backup of another computer, \"Ann's Mac\"");
  EXPECT_EQ(anothers_backup_words(judge_backup_folder(folder("bare id"))), "the backup of another computer or user");
  EXPECT_EQ(refusal_to_write_into(folder("cut short")),
            "The folder " + folder("cut short").string() +
                " is marked as a backup, but its mark can't be read: another drive may be plugged in under the same "
                "name. Pick where to keep the backup again, so that each backup keeps to its own folder.");
}

// The mark is written only into a folder proven ours, and never over another's: an unreadable
// mark stays as it is unless the record proves the folder ours by its birth, and then it is
// written anew with the id the record keeps.
TEST_F(BackupFolderVerdict, OurMarkNeverReplacesAnothers) {
  mark("theirs", owner_mark(another_computer()));
  mark("bare id", kId);
  mark("cut short", "");
  for (const char* name : {"theirs", "bare id", "cut short"}) {
    // The bytes are kept from before the call, so the comparison shows that nothing was rewritten,
    // not even with equal meaning.
    const std::string before = read_test_file(folder(name) / std::string(kBackupFolderMarkName));
    remember_backup_folder(folder(name));
    EXPECT_EQ(read_test_file(folder(name) / std::string(kBackupFolderMarkName)), before) << name;
    EXPECT_NE(judge_backup_folder(folder(name)).standing, FolderStanding::ours) << name;
  }

  const fs::path ours = folder("ours");
  fs::create_directories(ours);
  remember_backup_folder(ours);
  // The id is read before the mark is damaged, to compare with the one written again afterwards.
  const auto id = read_backup_folder_mark(ours);
  ASSERT_TRUE(id.has_value());
  write_test_file(ours / std::string(kBackupFolderMarkName), "");  // cut short on the drive
  // With the mark emptied, only the folder's birth time can tie it to the record. Where the file
  // system gives none, the rest can't be tested, but the checks above have already run.
  if (judge_backup_folder(ours).standing != FolderStanding::ours)
    GTEST_SKIP() << "this file system keeps no birth time of a folder";
  remember_backup_folder(ours);
  const auto again = read_backup_folder_mark(ours);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->id, id->id);
  EXPECT_EQ(again->owner, this_backup_owner());
}

// Two folders of ours at one path, on drives that take turns there: the record keeps both.
TEST_F(BackupFolderVerdict, TheRecordKeepsEveryFolderOfOursByItsId) {
  const fs::path place = folder("Family Backup");
  fs::create_directories(place);
  remember_backup_folder(place);
  // Renaming takes the folder's mark along. The path is then free for a second folder, which gets
  // a mark and an id of its own.
  fs::rename(place, folder("first drive's"));
  fs::create_directories(place);
  remember_backup_folder(place);
  // Remembering the second folder at the same path must not have pushed out the entry of the
  // first.
  EXPECT_EQ(judge_backup_folder(folder("first drive's")).standing, FolderStanding::ours);
  fs::rename(place, folder("second drive's"));
  // The first folder is back at the shared path, where the second was remembered last. Judged by
  // path alone the two would be mixed up, so each must be found by its id.
  fs::rename(folder("first drive's"), place);
  EXPECT_EQ(judge_backup_folder(place).standing, FolderStanding::ours);
  EXPECT_EQ(judge_backup_folder(folder("second drive's")).standing, FolderStanding::ours);
}

// A folder marked by the first marking release holds the bare id, which the record keeps: it stays
// ours, and its mark learns whose backup it is, keeping its id, when it is used next.
TEST_F(BackupFolderVerdict, AnEarlierBareMarkStaysOursAndLearnsItsOwner) {
  const fs::path kept = folder("Family Backup");
  mark("Family Backup", std::string(kId) + "\n");
  // Written by hand in place of remember_backup_folder(), which would already have added the
  // owner. Record and mark share the id, and that is what makes the folder ours.
  write_test_file(remembered_backup_folders_path(),
                  R"({"folders":[{"path":")" + kept.string() + R"(","made":0,"mark":")" + kId + R"("}]})");
  EXPECT_EQ(judge_backup_folder(kept).standing, FolderStanding::ours);
  remember_backup_folder(kept);
  // From here on this variable hides the fixture's mark() method.
  const auto mark = read_backup_folder_mark(kept);
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(mark->id, kId);
  EXPECT_EQ(mark->owner, this_backup_owner());
  EXPECT_EQ(judge_backup_folder(kept).standing, FolderStanding::ours);
}

TEST_F(BackupFolderVerdict, ABlankNamePassesOverFoldersThatAreNotOurs) {
  const std::string today = default_backup_folder_name();
  const fs::path root = folder("drive");
  // Today's plain name is taken by another computer's backup and " (2)" by a user's file, so "
  // (3)" is the first free one.
  mark("drive/" + today, owner_mark(another_computer()));
  put("drive/" + today + " (2)/taxes.pdf", "the user's");
  EXPECT_EQ(folder_for_blank_name(root), today + " (3)");

  // Named like ours: the user's files, and a backup from before marks that nothing proves ours.
  put("drive/Quorvale Backup 2020/b.txt", "the user's");
  put("drive/Quorvale Backup 2019/Older copies/2019-01-01 01.00 AM/a.txt", "a");
  // This now fills " (3)" with a backup from before marks. Such a folder may hold the backup when
  // the user names it, yet a blank name passes over it and goes on to " (4)".
  put("drive/" + today + " (3)/Older copies/2019-01-01 01.00 AM/a.txt", "a");
  EXPECT_EQ(folder_for_blank_name(root), today + " (4)");

  // Our own mark outweighs a new dated name, even without a record entry. The id differs from the
  // one in the other computer's mark on this drive.
  mark("drive/Family Backup", owner_mark(this_backup_owner(), "0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(folder_for_blank_name(root), "Family Backup");
  fs::create_directories(root / "Ours");
  // A folder that the record knows is preferred to one that is ours by its mark alone, so "Ours"
  // now wins over "Family Backup".
  remember_backup_folder(root / "Ours");
  EXPECT_EQ(folder_for_blank_name(root), "Ours");
}

}  // namespace
}  // namespace qv::test
