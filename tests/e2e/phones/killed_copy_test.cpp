// A phone copy killed in the middle of a file, the program first and then the camera helper, and
// the copy after it: the phone's folder ends with the photos and nothing else of ours.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/engine/temp_tree.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/sim_phones.h"
#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;
using test::SimPhones;
using test::files_below;
namespace fs = std::filesystem;

const std::string kAnnKey = "mac-00008030-001A";

// The helper's partial files in the folder: hidden names that are none of the photos.
std::vector<std::string> partial_files(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : files_below(folder))
    if (fs::path(name).filename().string().starts_with(".")) found.push_back(name);
  return found;
}

std::vector<std::string> wait_for_partial_file(const fs::path& folder, const std::vector<std::string>& not_these) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<std::string> found = partial_files(folder);
    std::erase_if(found, [&](const std::string& name) { return std::ranges::find(not_these, name) != not_these.end(); });
    if (!found.empty()) return found;
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "no partial file came";
  return {};
}

// The camera helper the program started: its child named qv-phone.
pid_t helper_of(pid_t program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == program && line.substr(open + 1, close - open - 1) == "qv-phone") return std::stoi(entry.path().filename());
  }
  return -1;
}

void start_copy(PageDriver& page) {
  page.js("go('phones'); return true;");
  page.wait_for("document.querySelector('.card.phone .badge.state') && "
                "document.querySelector('.card.phone .badge.state').textContent === 'Ready' && !document.querySelector('#runcard')");
  page.click("Back up this phone now", ".card.phone");
}

TEST(KilledPhoneCopy, TheNextCopyLeavesNothingOfOursButThePhotos) {
  PageWorld world;
  world.write_settings();
  SimPhones phones;
  const std::vector<std::pair<std::string, std::string>> media = {
      {"DCIM/100APPLE/IMG_0001.JPG", std::string(3u << 20, 'a')},  // its first chunk comes, then it stalls
      {"DCIM/100APPLE/IMG_0002.JPG", std::string(5000, 'b')},
      {"DCIM/100APPLE/IMG_0003.MOV", std::string(6000, 'c')}};
  const fs::path stalls = phones.media("ann").parent_path() / "download-stalls";
  test::write_test_file(stalls, "DCIM/100APPLE/IMG_0001.JPG\n");
  phones.plug("ann", ordered_json{{"name", "Ann's iPhone"}, {"persistent_id", "00008030-001A"}, {"vendor_id", 1452},
                                  {"product", "iPhone"}},
              media);
  const fs::path folder = world.backup_folder() / "Phones" / "Ann's iPhone";
  const auto env = test::merged_env(world.env(), phones.env());

  std::vector<std::string> left;
  {
    test::AppUnderTest app(env);
    PageDriver page(app);
    start_copy(page);
    left = wait_for_partial_file(folder, {});
    app.kill_program();
  }
  {
    test::AppUnderTest app(env);
    PageDriver page(app);
    start_copy(page);
    const std::vector<std::string> second = wait_for_partial_file(folder, left);
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(folder / name)) << name << " is left from the killed program";
    const pid_t helper = helper_of(app.pid());
    ASSERT_GT(helper, 0);
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    page.wait_for("document.querySelector('.card.phone .note.red.result')");
    EXPECT_FALSE(partial_files(folder).empty()) << "the killed helper left its file";

    // The phone goes on; the program starts the helper again and the next copy is whole. Until the
    // new helper has listed the phone, a copy is refused as for a phone not plugged in.
    test::write_test_file(stalls, "");
    page.click("OK", ".card.phone .note.result");
    for (int attempt = 0;; ++attempt) {
      start_copy(page);
      page.wait_for("document.querySelector('.card.phone .note.result')", 120000);
      if (page.js("return !!document.querySelector('.card.phone .note.green.result')")) break;
      const std::string refused = page.text(".card.phone .note.result");
      ASSERT_TRUE(refused.find("not plugged in any more") != std::string::npos && attempt < 20) << refused;
      page.click("OK", ".card.phone .note.result");
      page.run_page_timers();
    }
  }
  std::vector<std::string> photos;
  for (const auto& [path, bytes] : media) {
    photos.push_back(path);
    EXPECT_TRUE(test::read_test_file(folder / path) == bytes) << path;
  }
  EXPECT_EQ(files_below(folder), photos) << "nothing of ours but the photos";
}

}  // namespace
}  // namespace qv
