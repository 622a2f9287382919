// A restore through the real program goes on past the files it cannot put back: a file whose path
// is too long for this computer, and, on a Desktop on an exFAT stick (through FUSE), names the drive
// refuses. Each is named in plain words, the rest comes back, and the note says that not
// everything did. On tmpfs the refused names come back.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakes/engine/mounted_drive.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::DriveKind;
using test::PageWorld;

constexpr size_t kLongPath = 4100;  // bytes: more than this computer's paths hold (PATH_MAX)
static_assert(kLongPath > PATH_MAX);

// Puts files of these names (all of one length) into `folder`/deep, each with a path of kLongPath
// bytes; their folder's path still fits, so the folder can be listed. Gives the files' paths.
std::vector<fs::path> put_files_with_long_paths(const fs::path& folder, const std::vector<std::string>& names) {
  fs::path parent = folder / "deep";
  const size_t parent_length = kLongPath - names.front().size() - 1;
  while (parent.native().size() + 1 < parent_length)
    parent /= std::string(std::min<size_t>(40, parent_length - parent.native().size() - 1), 'd');
  fs::create_directories(parent);
  EXPECT_EQ(parent.native().size(), parent_length);
  const int dir = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::vector<fs::path> paths;
  for (const std::string& name : names) {
    const int file = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::write(file, "far down", 8), 8);
    ::close(file);
    paths.push_back(parent / name);
    EXPECT_EQ(paths.back().native().size(), kLongPath);
  }
  ::close(dir);
  return paths;
}

fs::path put_file_with_long_path(const fs::path& folder) { return put_files_with_long_paths(folder, {"long-path.txt"}).at(0); }

// Gets the backup's Documents folder back from Get files back; gives the result note's words.
std::string get_documents_back(test::PageDriver& page) {
  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#foldercard .entries .entry')");
  page.click("Documents", "#foldercard .entries");
  page.wait_for("document.querySelector('#foldercard .trail').innerText.includes('Documents') && document.querySelector('#foldercard .entry')");
  page.click("Get this whole folder back", "#foldercard");
  page.wait_for("document.querySelector('.note.result')");
  return page.text(".note.result");
}

class RestoreLeftOut : public testing::TestWithParam<DriveKind> {};

TEST_P(RestoreLeftOut, TheRestGoesOnAndEachFileLeftIsNamed) {
  PageWorld world;
  test::write_test_file(world.documents() / "plain.txt", "plain");
  test::write_test_file(world.documents() / "sub/inner.txt", "inner");
  test::write_test_file(world.documents() / "co:lon.txt", "colon");
  test::write_test_file(world.documents() / "Taxes: 2024/w2.txt", "taxes");
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env());
  test::MountedDrive desktop(GetParam(), app.home() / "Desktop", 64 << 20, world.drive().parent_path().parent_path() / "desktop.img");
  if (!desktop.mounted()) GTEST_SKIP() << desktop.why_not();
  test::PageDriver page(app);
  test::run_backup_from_home(page);
  const fs::path in_backup = world.backup_folder() / "Documents";
  const fs::path long_one = put_file_with_long_path(in_backup);

  const std::string told = get_documents_back(page);

  const bool refuses = GetParam() != DriveKind::tmpfs;
  EXPECT_NE(told.find(std::string(refuses ? "2 files are back." : "4 files are back.")), std::string::npos) << told;
  EXPECT_NE(told.find(refuses ? "3 files could not be copied back." : "1 file could not be copied back."), std::string::npos) << told;
  EXPECT_NE(told.find(long_one.string() + " was not put back: its path is too long for this computer."), std::string::npos) << told;
  if (refuses) {
    EXPECT_NE(told.find((in_backup / "co:lon.txt").string() +
                        " was not put back: the drive it goes to can't hold the name \"co:lon.txt\"."),
              std::string::npos) << told;
    EXPECT_NE(told.find((in_backup / "Taxes: 2024/w2.txt").string() +
                        " was not put back: the drive it goes to can't hold the name \"Taxes: 2024\"."),
              std::string::npos) << told;
  }
  EXPECT_EQ(told.find("os error"), std::string::npos) << told;

  fs::path restored;
  for (const auto& entry : fs::directory_iterator(app.home() / "Desktop"))
    if (entry.path().filename().string().starts_with("Restored Documents ")) restored = entry.path();
  ASSERT_FALSE(restored.empty());
  EXPECT_EQ(test::read_test_file(restored / "plain.txt"), "plain");
  EXPECT_EQ(test::read_test_file(restored / "sub/inner.txt"), "inner");
  if (!refuses) {
    EXPECT_EQ(test::read_test_file(restored / "co:lon.txt"), "colon");
    EXPECT_EQ(test::read_test_file(restored / "Taxes: 2024/w2.txt"), "taxes");
  }
  std::set<std::string> top;  // nothing is made for what did not come back
  for (const auto& entry : fs::directory_iterator(restored)) top.insert(entry.path().filename().string());
  const std::set<std::string> expected = refuses ? std::set<std::string>{"plain.txt", "sub"}
                                                 : std::set<std::string>{"Taxes: 2024", "co:lon.txt", "plain.txt", "sub"};
  EXPECT_EQ(top, expected);
  page.shot(std::string("restore-left-out-") + (refuses ? "exfat" : "tmpfs"));
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// More files are not put back than the program keeps notes of: those past the notes shown are all
// counted, also those past the notes kept.
TEST(RestoreManyLeftOut, EveryFileNotPutBackIsNamedOrCounted) {
  PageWorld world;
  test::write_test_file(world.documents() / "plain.txt", "plain");
  world.write_settings({{"freq", "manual"}});
  test::AppUnderTest app(world.env());
  test::PageDriver page(app);
  test::run_backup_from_home(page);
  const fs::path in_backup = world.backup_folder() / "Documents";
  for (int i = 1; i < 200; ++i) test::write_test_file(in_backup / ("plain " + std::to_string(i) + ".txt"), "plain");
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("longpath" + std::to_string(1000 + i) + ".txt");
  const std::vector<fs::path> long_ones = put_files_with_long_paths(in_backup, names);

  const std::string told = get_documents_back(page);
  EXPECT_NE(told.find("200 files are back."), std::string::npos) << told;
  EXPECT_NE(told.find("300 files could not be copied back."), std::string::npos) << told;
  EXPECT_EQ(page.js("return document.querySelectorAll('.note.result .notes > div').length"), 51);
  EXPECT_EQ(page.js("return document.querySelector('.note.result .notes > div:last-child').innerText"), "And 250 more.");
  for (const test::WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << size.name;
    page.shot(std::string("restore-many-left-out-") + size.name);
  }
  EXPECT_EQ(page.faults(), ordered_json::array());
}

INSTANTIATE_TEST_SUITE_P(Desktops, RestoreLeftOut, testing::Values(DriveKind::exfat, DriveKind::tmpfs),
                         test::drive_kind_name);

}  // namespace
}  // namespace qv
