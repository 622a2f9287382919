#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

// Nothing on this desktop opens a folder: the page says what to do in words of ours, not GIO's.
TEST(PagePlainWords, NothingToOpenAFolderWithIsOneSentenceOfOurs) {
  PageWorld world;
  world.write_settings();
  fs::create_directories(world.backup_folder());
  test::TempFolder empty("qv-no-apps");
  auto env = world.env();
  for (const char* var : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) env[var] = empty.path().string();
  test::AppUnderTest app(env);
  PageDriver page(app);
  page.click("Open", "#hero .folderbox");
  page.wait_for("document.querySelector('.layer')");
  const std::string said = page.text(".layer .dialog-text");
  EXPECT_EQ(said, "No app on this Mac is set to open it. Open it yourself in Finder, or set an app to open it.");
  EXPECT_EQ(said.find("No application is registered"), std::string::npos) << said;
  page.click("OK", ".layer");
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// Counts read as a person writes them, the folder dialog says "Mac", Settings does not promise
// updates a copy cannot install, and a phone of unknown model shows no model.
TEST(PagePlainWords, CountsTitlesAndFactsSayWhatIsTrue) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("S.ov");

  // The folder dialog's title.
  page.click("Files on this Mac", "#nav");
  page.wait_for("document.querySelector('#add-extra')");
  page.js("const real = window.invoke; window.invoke = (name, args) => {"
          " if (name !== 'pick_folder') return real(name, args); window.pickTitle = args.title; return Promise.resolve(null); };"
          " return true;");
  test::press(page, "#add-extra");
  page.wait_for("window.pickTitle");
  EXPECT_EQ(page.js("return window.pickTitle"), "Pick a folder on this Mac or on one of its drives");

  // A copy built without the key that checks updates, as the update status tells it.
  page.js("S.ov.update = { state: 'unavailable', message: 'This copy of Quorvale Backup cannot install updates: it was "
          "built without the key that checks them.' }; go('settings'); return true;");
  page.wait_for("document.querySelector('dl.about')");
  const std::string settings = page.text("#main");
  EXPECT_NE(settings.find("This copy of Quorvale Backup cannot install updates."), std::string::npos) << settings;
  EXPECT_EQ(settings.find("Updates install on their own (they are required)"), std::string::npos) << settings;

  // A phone whose model is not known, with one file copied, and a copy of two photos just done.
  const ordered_json phone = {{"key", "mac-ann"}, {"name", "Ann's phone"}, {"kind", "android"}, {"state", "away"},
                              {"on", true}, {"last_ok", 1797000000}, {"folder", world.backup_folder().string() + "/Phones/Ann"},
                              {"last", {{"files", 1}, {"kept", 0}, {"media", 1}}}};
  test::stub_command(page, "phones", ordered_json::array({phone}));
  page.run_page_timers();
  page.wait_for("PH.list && PH.list.length === 1");
  page.js("S.phoneJob = { key: 'mac-ann', name: \"Ann's phone\", started: 1 }; S.job = { job: { kind: 'phone', running: false, started: 1, result: { phone: { files: 2, kept: 0, "
          "bytes: 4000, folder: '/somewhere/Phones/Ann' } } } }; go('phones'); return true;");
  page.wait_for("document.querySelector('.card.phone .note.result')");
  const std::string done = page.text(".card.phone .note.result");
  EXPECT_NE(done.find("Both of its photos and videos are in this folder:"), std::string::npos) << done;
  EXPECT_EQ(done.find("All 2 of"), std::string::npos) << done;
  const std::string details = page.text(".card.phone");
  EXPECT_EQ(details.find("Model"), std::string::npos) << details;
  page.click("Where it goes", ".card.phone");
  page.wait_for("document.querySelector('.card.phone').innerText.includes('Nothing yet') || "
                "document.querySelector('.card.phone').innerText.includes(' file')");
  const std::string where = page.text(".card.phone");
  EXPECT_NE(where.find("1 file"), std::string::npos) << where;
  EXPECT_EQ(where.find("1 files"), std::string::npos) << where;
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
