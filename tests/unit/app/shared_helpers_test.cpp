#include <gtest/gtest.h>

#include <clocale>

#include "app/folder_size.h"
#include "app/format_bytes.h"
#include "app/system_info.h"
#include "app/system_programs.h"
#include "fakes/common/byte_texts.h"
#include "fakes/common/eventually.h"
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

// Walks wait while held, and are let go whatever the test's end.
struct HeldWalks {
  HeldWalks() { hold_folder_walks(true); }
  ~HeldWalks() { hold_folder_walks(false); }
};

void wait_for_walks_to_end() {
  EXPECT_TRUE(test::eventually([] { return folder_walks().running == 0; }));
}

// The figure once the walk the first call starts has ended.
FolderSizeFigure settled_figure(const fs::path& path, Clock::time_point now) {
  folder_size_figure(path, now);
  wait_for_walks_to_end();
  return folder_size_figure(path, now);
}

TEST(FolderSize, CountsFilesAndLinksButNeverFollowsThem) {
  test::TempFolder folder;
  write_test_file(folder / "a/one.bin", std::string(1000, 'x'));
  write_test_file(folder / "a/b/.hidden", std::string(24, 'x'));
  write_test_file(folder / "big/file", std::string(100'000, 'x'));
  fs::create_directory_symlink(folder / "big", folder / "a/link");
  const uint64_t link_size = fs::read_symlink(folder / "a/link").string().size();
  const auto now = Clock::now();
  EXPECT_EQ(settled_figure(folder / "a", now).bytes, 1024 + link_size);
  EXPECT_EQ(settled_figure(folder / "missing", now).bytes, 0u);
}

// Callers never wait for a walk: they get the last figure (or none yet) at once, with word that a
// newer one is on its way, and only one walk of a folder runs however many ask.
TEST(FolderSize, OneWalkAtATimeAndCallersGetTheLastFigureAtOnce) {
  test::TempFolder folder;
  write_test_file(folder / "f", "12345");
  const auto t0 = Clock::now();
  const uint64_t started = folder_walks().started;
  {
    HeldWalks held;
    const FolderSizeFigure first = folder_size_figure(folder.path(), t0);
    EXPECT_FALSE(first.bytes.has_value());
    EXPECT_EQ(first.measured_at, 0);
    EXPECT_TRUE(first.measuring);
    for (int caller = 0; caller < 5; ++caller) EXPECT_TRUE(folder_size_figure(folder.path(), t0).measuring);
    EXPECT_EQ(folder_walks().started, started + 1);
    EXPECT_EQ(folder_walks().running, 1u);
  }
  wait_for_walks_to_end();
  const FolderSizeFigure known = folder_size_figure(fs::path(folder.path().string() + "//"), t0 + std::chrono::seconds(299));
  EXPECT_EQ(known.bytes, 5u) << "the same folder written another way, still fresh";
  EXPECT_FALSE(known.measuring);
  EXPECT_GT(known.measured_at, 0);
  EXPECT_EQ(folder_walks().started, started + 1);

  // Five minutes old, or outdated by a change of the backup: the old figure at once, measured anew.
  write_test_file(folder / "g", "1");
  {
    HeldWalks held;
    const FolderSizeFigure old = folder_size_figure(folder.path(), t0 + std::chrono::seconds(300));
    EXPECT_EQ(old.bytes, 5u);
    EXPECT_EQ(old.measured_at, known.measured_at);
    EXPECT_TRUE(old.measuring);
  }
  wait_for_walks_to_end();
  EXPECT_EQ(folder_size_figure(folder.path(), t0 + std::chrono::seconds(301)).bytes, 6u);
  write_test_file(folder / "h", "1");
  clear_folder_size_cache();
  EXPECT_EQ(settled_figure(folder.path(), t0 + std::chrono::seconds(302)).bytes, 7u);

  // A change during a walk: that walk's figure is told, but measured again at the next call.
  write_test_file(folder / "i", "1");
  {
    HeldWalks held;
    clear_folder_size_cache();
    folder_size_figure(folder.path(), t0 + std::chrono::seconds(303));
    clear_folder_size_cache();
  }
  wait_for_walks_to_end();
  const FolderSizeFigure during = folder_size_figure(folder.path(), t0 + std::chrono::seconds(304));
  EXPECT_EQ(during.bytes, 8u);
  EXPECT_TRUE(during.measuring);
  wait_for_walks_to_end();

  // Another folder replaces the one figure.
  EXPECT_EQ(settled_figure(folder / "other", t0 + std::chrono::seconds(305)).bytes, 0u);
  EXPECT_FALSE(folder_size_figure(folder.path(), t0 + std::chrono::seconds(306)).bytes.has_value());
  wait_for_walks_to_end();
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
