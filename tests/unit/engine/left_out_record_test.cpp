#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>

#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "engine/backup/drive_held_sizes.h"
#include "engine/backup_folder/mark.h"
#include "engine/copy/drive_limits.h"
#include "engine/scan/left_out_names.h"
#include "fakes/app/test_home.h"
#include "fakes/common/file_size_limit.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

LeftOutName refused(const std::string& rel, uint64_t size, bool drive_said) {
  return {LeftOutWhy::too_large, rel, "/home/" + rel, size, 1, "note", drive_said};
}

// A size the drive refused counts only on the folder and drive it was learned on; a size past the
// format's known limit is asked of each drive again; twins are taken from any record of the path.
TEST(LeftOutLookup, ASizeIsRefusedOnlyOnTheFolderAndDriveThatRefusedIt) {
  const LeftOutTie learned{"aaaa", "other", 0};
  const LeftOutNames record{"/Volumes/Stick/Backup", 1, learned,
                            {refused("big.bin", 12, true), refused("huge.bin", 5'000'000'000, false),
                             {LeftOutWhy::twin, "report.txt", "/home/report.txt", 0, 1, "twin", false}}};
  struct Case {
    const char* what;
    LeftOutTie here;
    bool refused;
  };
  for (const Case& c : {Case{"the same folder and drive", learned, true},
                        Case{"another folder of the same name", {"bbbb", "other", 0}, false},
                        Case{"a folder with no mark", {"", "other", 0}, false},
                        Case{"the folder on a drive of another format", {"aaaa", "exfat", 0}, false}}) {
    SCOPED_TRACE(c.what);
    const LeftOutLookup lookup(record, c.here);
    EXPECT_EQ(lookup.refused_at("big.bin", 12), c.refused);
    EXPECT_FALSE(lookup.refused_at("big.bin", 13)) << "grown, it is tried again";
    EXPECT_FALSE(lookup.refused_at("huge.bin", 5'000'000'000)) << "the format's limit is asked of the drive there";
    EXPECT_TRUE(lookup.was_twin("report.txt"));
  }
  LeftOutNames older_release = record;
  older_release.drive = {};
  EXPECT_FALSE(LeftOutLookup(older_release, {}).refused_at("big.bin", 12)) << "a record that names no drive proves nothing";
}

class LeftOutRecord : public testing::Test {
 protected:
  void write_raw(const std::string& text) {
    write_file_atomic(left_out_json_path(), text);
    forget_left_out_names();
  }
  test::TestHome home;
};

// The record is read once and kept until the file changes; a record of an older release reads; a
// file far larger than the program writes is not read at all.
TEST_F(LeftOutRecord, IsReadOnceUntilItChangesAndBoundedInSize) {
  write_left_out_names("/Volumes/Stick/Backup", {"aaaa", "fat", 4294967295}, {refused("big.bin", 12, true)});
  const auto first = load_left_out_names();
  EXPECT_EQ(first, load_left_out_names()) << "kept, not read again";
  EXPECT_EQ(first->drive, (LeftOutTie{"aaaa", "fat", 4294967295}));
  ASSERT_EQ(first->names.size(), 1u);
  EXPECT_TRUE(first->names[0].drive_said);

  write_raw(R"({"dir":"/Volumes/Stick/Backup","when":1,"names":[{"why":"too_large","rel":"a","source":"/a","size":1,"files":1,"note":"n"}]})");
  const auto older = load_left_out_names();
  EXPECT_NE(older, first);
  EXPECT_EQ(older->drive, LeftOutTie{});
  ASSERT_EQ(older->names.size(), 1u);
  EXPECT_FALSE(older->names[0].drive_said);

  write_raw(R"({"dir":"/Volumes/Stick/Backup","when":1,"names":[)" + std::string(17u << 20, ' ') + "]}");
  EXPECT_TRUE(load_left_out_names()->dir.empty());
}

// Home tells a record's names for the folder whose mark it is tied to, never for another folder
// set up at the same path.
TEST_F(LeftOutRecord, HomeTellsTheNamesOfTheMarkedFolderOnly) {
  test::TempFolder drive("qv-left-out");
  const fs::path folder = drive / "Backup";
  fs::create_directories(folder);
  const auto id = place_new_backup_folder_mark(folder);
  ASSERT_TRUE(id);
  write_left_out_names(folder.string(), {*id, "other", 0}, {refused("big.bin", 12, true)});
  EXPECT_EQ(left_out_of(folder).size(), 1u);
  write_left_out_names(folder.string(), {"another", "other", 0}, {refused("big.bin", 12, true)});
  EXPECT_TRUE(left_out_of(folder).empty());
}

// FAT and exFAT refuse these characters in a name, and no others (DEL is one they hold).
TEST(DriveLimits, RefusedCharactersAreThoseOfTheFormat) {
  DriveLimits exfat;
  exfat.refuses_dos_characters = true;
  for (std::string_view name : {"de\x7fl.txt", "caf\xc3\xa9.txt", "a b.txt"}) EXPECT_FALSE(refused_character(exfat, name)) << name;
  for (std::string_view name : {"a:b", "a?b", "a\x01" "b", "a\x1f" "b", "a|b", "a\\b"}) EXPECT_TRUE(refused_character(exfat, name)) << name;
  EXPECT_FALSE(refused_character(DriveLimits{}, "a:b"));
}

// Before room is made, a drive of no known limit is asked: the files it refuses leave the copies,
// the rest stay, and nothing is left behind in the folder.
TEST(DriveHeldSizes, FilesTheDriveRefusesLeaveTheCopiesBeforeRoomIsMade) {
  test::TempFolder folder("qv-held-sizes");
  ScanResult scan;
  scan.source_folders = {"/home/ann"};
  for (auto [name, size] : {std::pair{"huge.mov", 300ull << 20}, {"big.mov", 200ull << 20}, {"small.txt", 10ull}}) {
    scan.copy.push_back(CopyItem{std::string("Documents/") + name, size, 0, false, false, false});
    scan.copy_bytes += size;
    scan.new_files += 1;
  }
  FileDescriptor fd(::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  DriveHeldSizes held;
  {
    test::FileSizeLimit limit(100 << 20);
    held = leave_out_sizes_the_drive_refuses(scan, fd.get(), DriveLimits{});
  }
  EXPECT_EQ(held.unconfirmed_bytes, 0u);
  ASSERT_EQ(scan.copy.size(), 1u);
  EXPECT_EQ(scan.copy[0].rel, "Documents/small.txt");
  EXPECT_EQ(scan.copy_bytes, 10u);
  EXPECT_EQ(scan.new_files, 1u);
  ASSERT_EQ(scan.left_out.size(), 2u);
  EXPECT_EQ(scan.left_out[0].source, "/home/ann/huge.mov");
  EXPECT_TRUE(fs::is_empty(folder.path())) << "the probe is removed";

  DriveLimits fat;
  fat.format = VolumeFormat::fat;
  ScanResult known = scan;
  known.copy[0].size = 1ull << 40;
  EXPECT_EQ(leave_out_sizes_the_drive_refuses(known, fd.get(), fat).unconfirmed_bytes, 0u);
  EXPECT_EQ(known.copy.size(), 1u) << "a format whose limit is known is not asked";
}

}  // namespace
}  // namespace qv
