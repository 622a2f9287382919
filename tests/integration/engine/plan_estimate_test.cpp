#include "engine/plan_estimate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "backup_fixture.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class PlanEstimateOfABackup : public BackupFixture {};

// The backup kept in a folder inside the folder it backs up: the estimate is what the first backup
// copies, and stays the whole plan once a backup holds it, its copies never counted as the user's.
TEST_F(PlanEstimateOfABackup, CountsWhatTheFirstBackupCopiesAndNeverTheBackupItself) {
  change_settings([&](Settings& settings) { settings.dest = Dest{source_.string(), "folder", "Documents", "Backup"}; });
  write_test_file(src("letter.txt"), std::string(1000, 'l'));
  write_test_file(src(".hidden"), std::string(20, 'h'));
  write_test_file(src("Taxes/2025.pdf"), std::string(3000, 't'));
  write_test_file(src(".DS_Store"), "junk");
  write_test_file(src("draft.tmp"), "junk");
  fs::create_symlink(src("letter.txt"), src("link.txt"));
  ASSERT_EQ(::mkfifo(src("pipe").c_str(), 0600), 0);
  const Settings settings = load_settings();

  const PlanEstimate first = estimate_plan(settings, settings.dest);
  EXPECT_EQ(first.files, 3u);
  EXPECT_EQ(first.bytes, 4020u);
  ASSERT_FALSE(backup().error);
  const qv::Run run = load_history().at(0);
  EXPECT_EQ(run.files_new, first.files);
  EXPECT_EQ(run.bytes_added, first.bytes);

  const PlanEstimate again = estimate_plan(settings, settings.dest);
  EXPECT_EQ(again.files, first.files);
  EXPECT_EQ(again.bytes, first.bytes);
  // With no place picked yet there is no backup folder to leave out: its copies count as files.
  EXPECT_EQ(estimate_plan(settings, std::nullopt).files, 2 * first.files);
}

}  // namespace
}  // namespace qv::test
