#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

void set_modified(const fs::path& path, int64_t unix_seconds) {
  const struct timespec times[2] = {{unix_seconds, 0}, {unix_seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A first backup of 600 files from March 2020, with the three files changed today in a folder
// copied after them: Home lists today's files first among the newest in the backup.
TEST(PageNewestFiles, TodaysFilesCopiedAfterFiveHundredOthersAreListedFirst) {
  test::PageWorld world;
  world.write_settings({{"freq", "manual"}});
  constexpr int64_t kMarch2020 = 1583020800;
  for (int i = 0; i < 600; ++i) {
    const fs::path old = world.documents() / ("scan " + std::to_string(1000 + i) + ".pdf");
    test::write_test_file(old, "page " + std::to_string(i));
    set_modified(old, kMarch2020 + i);
  }
  // Files directly in a folder are copied before those of the folders inside it.
  const std::vector<std::string> today = {"budget.xlsx", "letter.docx", "notes.txt"};
  for (const std::string& name : today) test::write_test_file(world.documents() / "Today" / name, name);
  test::AppUnderTest app(world.env());
  test::PageDriver page(app);
  test::run_backup_from_home(page);

  page.wait_for("document.querySelector('#recentcard .filelist .filename b')");
  EXPECT_NE(page.text("#recentcard").find("Your first backup holds 603 files. These are the ones you changed most recently."),
            std::string::npos)
      << page.text("#recentcard");
  const ordered_json listed =
      page.js("return [...document.querySelectorAll('#recentcard .filelist .filename b')].map((b) => b.textContent)");
  ASSERT_GE(listed.size(), 3u) << listed;
  const ordered_json newest = ordered_json::array({listed[0], listed[1], listed[2]});
  std::vector<std::string> shown = newest.get<std::vector<std::string>>();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, today) << listed;
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
