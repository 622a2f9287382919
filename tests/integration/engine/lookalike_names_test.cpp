// Names that only look alike are two files wherever the drive keeps them apart: exFAT folds case
// only, and tmpfs folds nothing, so both list "report2.txt" and "report².txt" (and the other pairs
// below) as two files. A file deleted on the computer while its lookalike stays is a file gone:
// the next backup moves its copy into the older copies, and it is no longer in the latest backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "app/history.h"
#include "backup_fixture.h"
#include "engine/find/file_finder.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct Lookalikes {
  std::string deleted, kept;
};
const Lookalikes kLookalikes[] = {
    {"report2.txt", "report\u00b2.txt"},      // superscript two
    {"final.txt", "\ufb01nal.txt"},           // the fi ligature
    {"strasse.txt", "stra\u00dfe.txt"},       // sharp s
    {"Apple.txt", "\uff21pple.txt"},          // fullwidth A
    {"x-\u00c5.txt", "x-\u212b.txt"},         // A with ring and the angstrom sign
};

enum class Drive { exfat, tmpfs };
void PrintTo(Drive drive, std::ostream* out) { *out << (drive == Drive::exfat ? "exFAT" : "tmpfs"); }

class LookalikeNames : public BackupFixture, public testing::WithParamInterface<Drive> {
 protected:
  // Mounts the drive as the destination; false with the reason when it cannot be.
  bool use_drive() {
    if (GetParam() == Drive::exfat) {
      exfat_ = std::make_unique<FuseStick>(dir_ / "stick.img", stick_, 64 << 20);
      if (!exfat_->mounted()) why_not_ = exfat_->why_not();
    } else {
      tmpfs_ = std::make_unique<SmallMount>(stick_, "64m");
      if (!tmpfs_->mounted()) why_not_ = "mounting tmpfs needs root here";
    }
    if (!why_not_.empty()) return false;
    change_settings([&](Settings& s) { s.dest->root = stick_.string(); });
    return true;
  }
  // What the drive itself holds now, not what the system kept of it.
  void read_from_the_drive() {
    if (exfat_) {
      ASSERT_TRUE(exfat_->mount_again());
    }
  }

  const fs::path stick_ = dir_ / "Volumes/Stick";
  const fs::path backup_ = stick_ / "Quorvale Backup";
  std::unique_ptr<FuseStick> exfat_;
  std::unique_ptr<SmallMount> tmpfs_;
  std::string why_not_;
};

TEST_P(LookalikeNames, AFileDeletedBesideItsLookalikeBecomesAnOlderCopy) {
  if (!use_drive()) GTEST_SKIP() << why_not_;
  for (const Lookalikes& pair : kLookalikes) {
    write_test_file(src(pair.deleted), "the file " + pair.deleted);
    write_test_file(src(pair.kept), "the file " + pair.kept);
  }
  date_back_below(source_);
  ASSERT_EQ(backup().error, std::nullopt);
  read_from_the_drive();
  ASSERT_EQ(files_below(backup_ / "Documents").size(), 2 * std::size(kLookalikes)) << "the drive joins some pair";

  for (const Lookalikes& pair : kLookalikes) fs::remove(src(pair.deleted));
  clock_ += 3600;
  const Job job = backup();
  ASSERT_EQ(job.error, std::nullopt);
  EXPECT_EQ(load_history().front().message, "Finished");
  read_from_the_drive();

  ASSERT_TRUE(fs::exists(backup_ / "Older copies")) << testing::PrintToString(copies_below(backup_));
  const std::string set = only_set(backup_).filename().string();
  std::vector<std::string> expected;
  for (const Lookalikes& pair : kLookalikes) {
    expected.push_back("Documents/" + pair.kept);
    expected.push_back("Older copies/" + set + "/Documents/" + pair.deleted);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(copies_below(backup_), expected);
  for (const Lookalikes& pair : kLookalikes)
    EXPECT_EQ(read_test_file(backup_ / "Documents" / pair.kept), "the file " + pair.kept);

  // "Get everything back" restores what the latest backup holds: the deleted file is not in it.
  const auto found = find_files("report2");
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(found)) << std::get<std::string>(found);
  const auto& files = std::get<nlohmann::ordered_json>(found)["files"];
  const auto record = std::find_if(files.begin(), files.end(), [](const auto& file) { return file["name"] == "report2.txt"; });
  ASSERT_NE(record, files.end()) << files.dump();
  EXPECT_EQ((*record)["in_latest"], false) << record->dump();
}

// A file or folder renamed on the computer to a spelling the drive takes for the old one (exFAT
// folds case, and upper-cases final and plain sigma alike) is still the same entry there: nothing
// is copied again, the entry takes the new spelling, and only a lookalike deleted beside it moves
// ("straße.txt", which exFAT keeps apart from "strasse.txt"). tmpfs keeps every spelling apart, so
// there the old names are older copies and the new ones new copies.
TEST_P(LookalikeNames, ARenameToASpellingTheDriveTakesForTheOldNameMovesNothingThere) {
  if (!use_drive()) GTEST_SKIP() << why_not_;
  const std::vector<std::pair<std::string, std::string>> renamed = {
      {"Notes.txt", "notes.txt"}, {"Strasse.txt", "strasse.txt"}, {"Taxes", "taxes"}, {"data-\u03c3", "data-\u03c2"}};
  write_test_file(src("Notes.txt"), "notes");
  write_test_file(src("Strasse.txt"), "street");
  write_test_file(src("stra\u00dfe.txt"), "street");  // alike in size and time
  write_test_file(src("Taxes/2025.pdf"), "taxes");
  write_test_file(src("data-\u03c3/sums.csv"), "sums");
  write_test_file(src("stays.txt"), "stays");
  date_back_below(source_);
  ASSERT_EQ(backup().error, std::nullopt);
  for (const auto& [before, after] : renamed) fs::rename(src(before), src(after));
  fs::remove(src("stra\u00dfe.txt"));
  clock_ += 3600;
  ASSERT_EQ(backup().error, std::nullopt);
  read_from_the_drive();

  const qv::Run run = load_history().front();
  EXPECT_EQ(run.message, "Finished");
  const std::string set = only_set(backup_).filename().string();
  std::vector<std::string> expected;
  if (GetParam() == Drive::exfat) {
    EXPECT_EQ(run.files_new + run.files_changed, 0u);
    expected = {"Documents/notes.txt", "Documents/strasse.txt", "Documents/taxes/2025.pdf",
                "Documents/data-\u03c2/sums.csv", "Documents/stays.txt", "Older copies/" + set + "/Documents/stra\u00dfe.txt"};
  } else {
    EXPECT_EQ(run.files_new, 4u);
    expected = {"Documents/data-\u03c2/sums.csv", "Documents/notes.txt", "Documents/stays.txt",
                "Documents/strasse.txt", "Documents/taxes/2025.pdf"};
    for (const char* old : {"Notes.txt", "Strasse.txt", "stra\u00dfe.txt", "Taxes/2025.pdf", "data-\u03c3/sums.csv"})
      expected.push_back("Older copies/" + set + "/Documents/" + old);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(copies_below(backup_), expected);
}

INSTANTIATE_TEST_SUITE_P(Drives, LookalikeNames, testing::Values(Drive::exfat, Drive::tmpfs),
                         [](const testing::TestParamInfo<Drive>& info) {
                           return info.param == Drive::exfat ? std::string("ExfatThroughFuse") : std::string("Tmpfs");
                         });

}  // namespace
}  // namespace qv::test
