// A drive pulled out while a backup copies. Linux keeps a lazily unmounted file system alive for
// the handles still open on it, so the copies under way go on succeeding into a file system that
// is gone: the job must still end with the unplugged sentence and a failed run, and write nothing
// under the empty mount point.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/history.h"
#include "backup_fixture.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDriveGone = "The backup drive was unplugged or can't be reached.";

class PulledDrive : public BackupFixture {
 protected:
  void SetUp() override {
    mount_ = std::make_unique<SmallMount>(stick_, "512m");
    if (!mount_->mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
    change_settings([&](Settings& s) { s.dest->root = stick_.string(); });
  }

  Progress progress() {
    std::lock_guard lock(state_.progress->mutex);
    return state_.progress->value;
  }
  bool running() {
    std::lock_guard lock(state_.job->mutex);
    return state_.job->value.running;
  }
  void set_paused(bool paused) {
    std::lock_guard lock(state_.progress->mutex);
    state_.progress->value.paused = paused;
  }

  // Starts a backup and pauses it once `reached(progress)` holds. True when the job is then held
  // with bytes still to copy: every chunk is followed by a pause point, so it cannot end on its own.
  // When the whole backup slipped through first, it ended well; `again` gives the next one work.
  bool hold_backup_while_copying(const std::function<bool(const Progress&)>& reached,
                                 const std::function<void(int)>& again) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) again(attempt);
      start();
      EXPECT_TRUE(eventually([&] { return !running() || reached(progress()); }));
      set_paused(true);
      const Progress now = progress();
      if (running() && now.total > 0 && now.done < now.total) return true;
      set_paused(false);
      EXPECT_EQ(wait_for_end().error, std::nullopt);
    }
    return false;
  }

  void expect_unplugged_end() {
    ASSERT_TRUE(mount_->unmount_lazily());
    set_paused(false);
    const Job job = wait_for_end();
    EXPECT_FALSE(job.result);
    EXPECT_EQ(job.error, kDriveGone);
    const auto history = load_history();
    ASSERT_FALSE(history.empty());
    EXPECT_FALSE(history.front().ok);
    EXPECT_EQ(history.front().message, kDriveGone);
    EXPECT_EQ(files_below(stick_), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(stick_));
  }

  fs::path stick_ = dir_ / "Volumes/Stick";
  std::unique_ptr<SmallMount> mount_;
};

// Sparse sources: reading them costs nothing, and the copies are real bytes on the drive.
void write_sparse_file(const fs::path& path, uintmax_t size) {
  write_test_file(path, "");
  fs::resize_file(path, size);
}

TEST_F(PulledDrive, DuringOneFoldersLargeFiles) {
  constexpr uintmax_t kSize = 24 << 20;
  for (auto name : {"one.mov", "two.mov", "three.mov"}) write_sparse_file(src(name), kSize);
  const bool held = hold_backup_while_copying([](const Progress& p) { return p.done >= (4u << 20); },
                                              [&](int attempt) {
                                                for (auto name : {"one.mov", "two.mov", "three.mov"})
                                                  write_sparse_file(src(name), kSize + attempt);
                                              });
  ASSERT_TRUE(held) << "every backup ended before it could be paused";
  expect_unplugged_end();
}

TEST_F(PulledDrive, AtARandomMomentAmongManySmallFiles) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto write_files = [&](int round) {
    std::uniform_int_distribution<size_t> size(1, 8192);
    for (int i = 0; i < 2500; ++i)
      write_test_file(src("round " + std::to_string(round) + "/folder " + std::to_string(i % 50) + "/file " +
                          std::to_string(i) + ".txt"),
                      std::string(size(random), 'x'));
  };
  write_files(0);
  const double share = std::uniform_real_distribution<double>(0.05, 0.65)(random);
  const bool held = hold_backup_while_copying(
      [&](const Progress& p) { return p.total > 0 && p.done >= static_cast<uint64_t>(share * p.total); },
      write_files);
  ASSERT_TRUE(held) << "every backup ended before it could be paused";
  expect_unplugged_end();
}

}  // namespace
}  // namespace qv::test
