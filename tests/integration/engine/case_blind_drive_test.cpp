// A drive that ignores the case of names (exFAT, as most USB sticks are): folders "Data" and
// "data" on the computer are one folder there. Their files must not be copied at the same time,
// or two copies would share one temporary file and leave a copy equal to neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/history.h"
#include "backup_fixture.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/exfat_mount.h"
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

using CaseBlindDrive = BackupFixture;

TEST_F(CaseBlindDrive, FoldersThatDifferOnlyInCaseNeverTearACopy) {
  const fs::path stick = dir_ / "Volumes/Stick";
  ExfatMount mount(dir_ / "stick.img", stick, 256 << 20);
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  change_settings([&](Settings& s) { s.dest->root = stick.string(); });
  fs::create_directory(stick / "Probe");
  ASSERT_TRUE(fs::exists(stick / "PROBE")) << "this drive tells case apart";
  fs::remove(stick / "Probe");

  const std::vector<std::string> names{"big 1.bin", "big 2.bin", "big 3.bin"};
  for (const auto& name : names) {
    write_test_file(src("Data/" + name), content('D', 6 << 20));
    write_test_file(src("data/" + name), content('d', 6 << 20));
  }
  const Job job = backup();
  ASSERT_EQ(job.error, std::nullopt);
  EXPECT_EQ(load_history().front().message, "Finished");

  ASSERT_TRUE(mount.mount_again());
  const fs::path backup = stick / "Quorvale Backup";
  const fs::path one_folder = backup / "Documents/data";
  for (const auto& name : names) {
    const std::string copy = read_test_file(one_folder / name);
    EXPECT_TRUE(copy == read_test_file(src("Data/" + name)) || copy == read_test_file(src("data/" + name)))
        << name << " is equal to neither source";
  }
  ASSERT_EQ(files_below(backup).size(), names.size());
  for (const auto& rel : files_below(backup)) EXPECT_FALSE(rel.ends_with(".quorvale-copy")) << rel;
}

}  // namespace
}  // namespace qv::test
