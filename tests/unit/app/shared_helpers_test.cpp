#include <gtest/gtest.h>

#include <clocale>

#include "app/folder_size.h"
#include "app/format_bytes.h"
#include "app/system_info.h"
#include "app/system_programs.h"
#include "fakes/common/byte_texts.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::write_test_file;

TEST(FormatBytes, ShortDecimalUnitsAsThePageWritesThem) {
  for (const auto& [n, text] : test::kByteTexts) EXPECT_EQ(format_bytes(n), text) << n;
  EXPECT_EQ(format_bytes(UINT64_MAX), "18446744.07 TB");
}

TEST(FolderSize, CountsFilesAndLinksButNeverFollowsThem) {
  test::TempFolder folder;
  write_test_file(folder / "a/one.bin", std::string(1000, 'x'));
  write_test_file(folder / "a/b/.hidden", std::string(24, 'x'));
  write_test_file(folder / "big/file", std::string(100'000, 'x'));
  fs::create_directory_symlink(folder / "big", folder / "a/link");
  const uint64_t link_size = fs::read_symlink(folder / "a/link").string().size();
  clear_folder_size_cache();
  EXPECT_EQ(folder_size_cached(folder / "a"), 1024 + link_size);
}

TEST(FolderSize, OneEntryLivesFor299Seconds) {
  test::TempFolder folder;
  const fs::path missing = folder / "later";
  const auto t0 = Clock::now();
  clear_folder_size_cache();
  EXPECT_EQ(folder_size_cached(missing, t0), 0u);
  write_test_file(missing / "f", "12345");
  EXPECT_EQ(folder_size_cached(missing, t0 + std::chrono::seconds(299)), 0u) << "still the cached answer";
  EXPECT_EQ(folder_size_cached(fs::path(missing.string() + "//"), t0 + std::chrono::seconds(299)), 0u)
      << "the same folder written another way";
  EXPECT_EQ(folder_size_cached(missing, t0 + std::chrono::seconds(300)), 5u);

  // Another folder in between replaces the one entry.
  const auto t1 = t0 + std::chrono::seconds(300);
  EXPECT_EQ(folder_size_cached(folder / "other", t1 + std::chrono::seconds(1)), 0u);
  write_test_file(missing / "g", "1");
  EXPECT_EQ(folder_size_cached(missing, t1 + std::chrono::seconds(2)), 6u);

  write_test_file(missing / "h", "1");
  clear_folder_size_cache();
  EXPECT_EQ(folder_size_cached(missing, t1 + std::chrono::seconds(3)), 7u);
}

TEST(RunCommand, AnswersTrimmedTextAndEmptyWhenItCannotStart) {
  test::FakeSystemRoot system;
  system.add_program("/usr/bin/sw_vers", "  14.5\n\xFF\n", 3, "noise");
  EXPECT_EQ(run_command("/usr/bin/sw_vers", {"-productVersion"}), "14.5\n\xEF\xBF\xBD");
  EXPECT_EQ(system.calls("/usr/bin/sw_vers").at(0).args, std::vector<std::string>{"-productVersion"});
  EXPECT_EQ(run_command("/usr/bin/missing", {}), "");
}

// The facts are made once per process, so one test sets up every program they read.
TEST(SystemInfo, FactsFromTheSystemProgramsWithTheirFallbacks) {
  test::FakeSystemRoot system;
  test::ScopedEnv home("HOME", "/Users/ann");
  test::ScopedEnv user("USER", "ann");
  system.add_program("/usr/bin/sw_vers", "");
  system.add_script("/usr/sbin/sysctl",
                    "case \"$2\" in hw.memsize) echo 17179869184;; *) echo 'Apple M2';; esac");
  system.add_program("/usr/sbin/scutil", " \n\t");
  const SystemInfo info = system_info();
  EXPECT_EQ(info, (SystemInfo{"macOS", "Apple M2", "16 GB RAM", "Mac", "/Users/ann", "ann"}));
  EXPECT_EQ(computer_name(), "Mac");
  EXPECT_EQ(system.calls("/usr/sbin/scutil").size(), 1u) << "read once";
  EXPECT_EQ(system_info_json(info).dump(),
            R"({"windows":"macOS","cpu":"Apple M2","ram":"16 GB RAM","name":"Mac","home":"/Users/ann","user":"ann"})");
}

}  // namespace
}  // namespace qv
