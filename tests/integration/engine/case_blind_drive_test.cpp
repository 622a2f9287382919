// A drive that ignores the case of names (exFAT, as most USB sticks are): folders "Data" and
// "data" on the computer are one folder there, and so are "data-ς" and "data-σ", which exFAT
// upper-cases alike. Their files must not be copied at the same time, or two copies would share
// one temporary file and leave a copy equal to neither; and neither folder's files may be taken
// for copies of files gone from the other. Such a drive keeps no birth time of a folder either:
// a folder at the path of a backup folder proves itself ours by what it holds, or is refused.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/history.h"
#include "backup_fixture.h"
#include "commands/destination_commands.h"
#include "engine/backup_folder/name.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Bytes that tell the two sources and every position apart, so a torn copy shows.
std::string content(char tag, size_t size) {
  std::string bytes(size, tag);
  for (size_t at = 0; at < size; at += 4096) bytes.replace(at, 8, std::to_string(10000000 + at / 4096));
  return bytes;
}

bool keeps_birth_time(const fs::path& path) {
  struct statx status {};
  return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) == 0 && (status.stx_mask & STATX_BTIME);
}

// Two names of folders on the computer that the drive takes for one.
struct Twins {
  std::string a, b;
};
const Twins kTwins[] = {{"Data", "data"}, {"data-\u03c2", "data-\u03c3"}};

class CaseBlindDrive : public BackupFixture {
 protected:
  // Mounts the stick as the destination; false (with the test skipped or failed) when it cannot be.
  bool use_stick() {
    if (!mount_.mounted()) return false;
    change_settings([&](Settings& s) { s.dest->root = stick_.string(); });
    for (const Twins& twins : kTwins) {
      fs::create_directory(stick_ / ("Probe " + twins.a));
      EXPECT_TRUE(fs::exists(stick_ / ("Probe " + twins.b))) << "this drive tells " << twins.a << " from " << twins.b;
      fs::remove(stick_ / ("Probe " + twins.a));
    }
    return !HasFailure();
  }

  const fs::path stick_ = dir_ / "Volumes/Stick";
  FuseStick mount_{dir_ / "stick.img", stick_, 256 << 20};
};

TEST_F(CaseBlindDrive, FoldersTheDriveTakesForOneNeverTearACopy) {
  if (!mount_.mounted()) GTEST_SKIP() << mount_.why_not();
  ASSERT_TRUE(use_stick());
  const std::vector<std::string> names{"big 1.bin", "big 2.bin", "big 3.bin"};
  for (const Twins& twins : kTwins) {
    for (const auto& name : names) {
      write_test_file(src(twins.a + "/" + name), content('A', 6 << 20));
      write_test_file(src(twins.b + "/" + name), content('b', 6 << 20));
    }
  }
  const Job job = backup();
  ASSERT_EQ(job.error, std::nullopt);
  // The drive keeps one file of each name: the other is told.
  EXPECT_EQ(load_history().front().message, "Finished, with " + std::to_string(names.size() * std::size(kTwins)) + " notes");

  ASSERT_TRUE(mount_.mount_again());
  const fs::path backup = stick_ / "Quorvale Backup";
  for (const Twins& twins : kTwins) {
    for (const auto& name : names) {
      const std::string copy = read_test_file(backup / "Documents" / twins.b / name);
      EXPECT_TRUE(copy == read_test_file(src(twins.a + "/" + name)) || copy == read_test_file(src(twins.b + "/" + name)))
          << twins.b << "/" << name << " is equal to neither source";
    }
  }
  const auto copies = copies_below(backup);
  EXPECT_EQ(copies.size(), names.size() * std::size(kTwins));
  for (const auto& rel : copies) EXPECT_FALSE(rel.ends_with(".quorvale-copy")) << rel;
}

// Each twin's files are in the one folder on the drive: the next backup takes none of them for
// the copy of a file gone from the other twin, and moves none into the older copies.
TEST_F(CaseBlindDrive, EveryFileOfFoldersTheDriveTakesForOneStaysInTheBackup) {
  if (!mount_.mounted()) GTEST_SKIP() << mount_.why_not();
  ASSERT_TRUE(use_stick());
  for (const Twins& twins : kTwins) {
    write_test_file(src(twins.a + "/first.txt"), twins.a);
    write_test_file(src(twins.b + "/second.txt"), twins.b);
  }
  date_back_below(source_);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(backup().error, std::nullopt) << "backup " << run + 1;
    clock_ += 3600;
  }
  const fs::path backup = stick_ / "Quorvale Backup";
  EXPECT_FALSE(fs::exists(backup / "Older copies")) << testing::PrintToString(copies_below(backup));
  for (const Twins& twins : kTwins) {
    EXPECT_EQ(read_test_file(backup / "Documents" / twins.b / "first.txt"), twins.a);
    EXPECT_EQ(read_test_file(backup / "Documents" / twins.a / "second.txt"), twins.b);
  }
  EXPECT_EQ(copies_below(backup).size(), 2 * std::size(kTwins));
}

// The user backs up into "Family Backup" on the stick Blue, moves to another drive, and later
// another stick is mounted at Blue's place, holding the user's own folder "Family Backup". Its
// path is the backup folder's, and neither drive keeps birth times: it is refused, and no backup
// moves its files. Blue itself, back in its place, is taken back, also with the name left blank.
using DriveWithoutBirthTimes = BackupFixture;

TEST_F(DriveWithoutBirthTimes, AFolderAtTheBackupFoldersPathIsOursOnlyWhenItProvesIt) {
  const fs::path blue = dir_ / "Volumes/Blue";
  FuseStick own(dir_ / "blue.img", blue, 64 << 20);
  if (!own.mounted()) GTEST_SKIP() << own.why_not();
  const auto pick = [&](const fs::path& root, const std::string& label, const std::string& name) {
    return set_destination(root.string(), "removable", label, name);
  };
  write_test_file(src("letter.txt"), "Dear Ann");
  change_settings([](Settings& s) { s.mode = "all"; });  // the home folder's own files at the top
  ASSERT_EQ(pick(blue, "Blue", "Family Backup").status, "created");
  ASSERT_FALSE(keeps_birth_time(blue / "Family Backup")) << "this drive keeps birth times";
  ASSERT_EQ(backup().error, std::nullopt);
  ASSERT_EQ(pick(drive_, "Red", "").status, "created");

  ASSERT_TRUE(own.unplug());
  FuseStick other(dir_ / "other.img", blue, 64 << 20);
  ASSERT_TRUE(other.mounted()) << other.why_not();
  const std::vector<std::string> theirs{"kids/drawing.png", "notes.txt", "taxes-2025.pdf"};
  for (const auto& rel : theirs) write_test_file(blue / "Family Backup" / rel, "the only copy of " + rel);
  const ActionReply refused = pick(blue, "Blue", "Family Backup");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "There is already a folder called " + (blue / "Family Backup").string() +
                                 " there with other files in it. Pick another name, so that the backup never moves "
                                 "files that are not its own.");
  EXPECT_EQ(load_settings().dest->root, drive_.string());
  // With the name left blank a folder of the day is made beside it, and a backup leaves it alone.
  EXPECT_EQ(pick(blue, "Blue", "").status, "created");
  EXPECT_EQ(load_settings().dest->folder, default_backup_folder_name());
  ASSERT_EQ(backup().error, std::nullopt);
  ASSERT_TRUE(other.mount_again());
  EXPECT_EQ(files_below(blue / "Family Backup"), theirs);
  for (const auto& rel : theirs) EXPECT_EQ(read_test_file(blue / "Family Backup" / rel), "the only copy of " + rel);

  ASSERT_TRUE(other.unplug());
  ASSERT_TRUE(own.plug_in());
  for (const std::string name : {"", "Family Backup"}) {
    EXPECT_EQ(pick(blue, "Blue", name).status, "found") << "named \"" << name << "\"";
    EXPECT_EQ(load_settings().dest->folder, "Family Backup");
  }
}

// The same stick swapped in while the settings still name Blue's folder: the backup itself refuses
// it, and goes on once Blue's own stick is back.
TEST_F(DriveWithoutBirthTimes, ABackupLeavesAnotherDrivesFolderAtItsPlaceAlone) {
  const fs::path blue = dir_ / "Volumes/Blue";
  FuseStick own(dir_ / "blue.img", blue, 64 << 20);
  if (!own.mounted()) GTEST_SKIP() << own.why_not();
  write_test_file(src("letter.txt"), "Dear Ann");
  change_settings([](Settings& s) { s.mode = "all"; });
  ASSERT_EQ(set_destination(blue.string(), "removable", "Blue", "Family Backup").status, "created");
  ASSERT_EQ(backup().error, std::nullopt);

  ASSERT_TRUE(own.unplug());
  FuseStick other(dir_ / "other.img", blue, 64 << 20);
  ASSERT_TRUE(other.mounted()) << other.why_not();
  const std::vector<std::string> theirs{"kids/drawing.png", "notes.txt", "taxes-2025.pdf"};
  for (const auto& rel : theirs) write_test_file(blue / "Family Backup" / rel, "the only copy of " + rel);
  EXPECT_EQ(backup().error, "The folder " + (blue / "Family Backup").string() +
                                " holds other files, not this backup: another drive may be plugged in under the same "
                                "name. Pick where to keep the backup again, so that the backup never moves files that "
                                "are not its own.");
  ASSERT_TRUE(other.mount_again());
  EXPECT_EQ(files_below(blue / "Family Backup"), theirs);
  for (const auto& rel : theirs) EXPECT_EQ(read_test_file(blue / "Family Backup" / rel), "the only copy of " + rel);

  ASSERT_TRUE(other.unplug());
  ASSERT_TRUE(own.plug_in());
  EXPECT_EQ(backup().error, std::nullopt);
  EXPECT_EQ(read_test_file(blue / "Family Backup" / "Documents" / "letter.txt"), "Dear Ann");
}

}  // namespace
}  // namespace qv::test
