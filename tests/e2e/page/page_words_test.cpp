#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kAddress = "support@quorvale.com";  // the build's support address in tests

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// What the page says when something could not be done: once, in plain words, with a way on.
TEST(PageWords, UpdatesMailAndFailuresAreToldOnceInPlainWords) {
  PageWorld world;
  world.write_settings({{"extra", ordered_json::array()}, {"freq", "manual"}});  // nothing picked: a backup fails
  test::AppUnderTest app(world.env());
  PageDriver page(app);

  // A failed backup is told by the status card, not a second time under it. The job may be seen
  // ended while its running card still shows.
  page.click("Back up now", "#hdract");
  page.wait_for("S.job && S.job.job && !S.job.job.running && S.job.job.error && " +
                std::string("(document.querySelector('#hero')?.innerText || '').includes('The last backup did not finish')"));
  EXPECT_EQ(occurrences(page.text("#main"), "Nothing is picked to back up."), 1) << page.text("#main");

  // The update check, asked for at once. The test's program is built without a key for updates: it
  // says so once, plainly, shows no banner, and gives no time for a check it did not make.
  page.click("Settings", "#nav");
  // A click reads "Checking..." until its answer is drawn.
  const std::string answered = "document.querySelector('#checknow').textContent === 'Check for updates now'";
  page.click("Check for updates now");
  page.wait_for(answered);
  EXPECT_EQ(page.calls("check_updates_now").size(), 1u);
  EXPECT_EQ(page.js("return S.ov.update.checked_at"), 0);
  page.wait_for("(await refresh(), S.ov.update.state === 'unavailable') && document.querySelector('#update-line')");
  EXPECT_EQ(page.text("#update-line"),
            "This copy of Quorvale Backup cannot install updates. New versions are at quorvale.com.");
  EXPECT_EQ(occurrences(page.text("#main"), "cannot install updates"), 1) << page.text("#main");
  EXPECT_FALSE(test::exists(page, "#checked-now")) << page.text("#main");
  // A site that cannot be reached reads plainly, without the network library's words.
  EXPECT_EQ(page.js("return updateRow({ state: 'error', message: 'Could not check for updates: Failed to connect "
                    "to quorvale.com port 443' }).textContent"),
            "Could not check for updates: no connection to quorvale.com. It tries again later.");
  // A check that was made shows the time it was made at; one that failed after it keeps no time.
  const int64_t made_at = 1767225600 + 19 * 3600 + 5 * 60;  // a time of day the page tells in local time
  test::stub_command(page, "check_updates_now", {{"state", "current"}, {"version", ""}, {"message", ""}, {"checked_at", made_at}});
  page.click("Check for updates now");
  page.wait_for(answered);
  EXPECT_EQ(page.text("#checked-now"), "Checked at " + page.js("return timeOf(new Date(" + std::to_string(made_at) +
                                                               " * 1000))").get<std::string>() + ".");
  test::stub_command(page, "check_updates_now",
                     {{"state", "error"}, {"version", ""}, {"message", "Could not check for updates: timed out"},
                      {"checked_at", made_at}});
  page.click("Check for updates now");
  page.wait_for(answered);
  EXPECT_FALSE(test::exists(page, "#checked-now")) << page.text("#main");
  test::unstub_command(page, "check_updates_now");

  // No e-mail program: the address shows, ready to copy, instead of the same button again.
  test::refuse_command(page, "email_quorvale",
                       std::string("Could not open your email program. Email Quorvale at ") + kAddress + ".");
  page.click("Email Quorvale", "#nav");
  page.wait_for("document.querySelector('.layer #support-address')");
  EXPECT_EQ(page.js("return document.querySelector('.layer #support-address').value"), kAddress);
  EXPECT_EQ(page.js("return document.querySelectorAll('.layer .mailbtn').length"), 0);
  // Escape closes a message.
  page.js("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  page.wait_for("!document.querySelector('.layer')");

  // A found file with 31 stored copies has 30 older ones; 29 show, the rest are in Restore.
  EXPECT_EQ(page.js(R"(
      const versions = Array.from({ length: 31 }, (_, i) => ({ path: 'p' + i, when: i ? 1700000000 - i : 0, size: 10, modified: 0, current: !i }));
      const row = fileRow({ name: 'a.txt', path: 'a.txt', folder: '', in_latest: true, versions });
      return [...row.querySelectorAll('button.link')].map((b) => b.textContent);)"),
            ordered_json::array({"30 older copies"}));

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// A one-click fix of the scan panel changes what the backup holds: Files on this Mac measures its
// folders again instead of showing what they held before.
TEST(PageWords, AScanFixMeasuresTheFoldersAgain) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  test::write_test_file(app.home() / "Pictures" / "cat.jpg", std::string(2000, 'c'));
  const std::string pictures = test::js_text((app.home() / "Pictures").string());

  page.click("Files on this Mac", "#nav");
  page.wait_for("S.sizes && S.sizes[" + pictures + "]");
  EXPECT_EQ(page.js("return S.sizes[" + pictures + "].files"), 1);
  test::write_test_file(app.home() / "Pictures" / "dog.jpg", std::string(2000, 'd'));

  page.click("Home", "#nav");
  page.click("Look again", "#scan");
  page.wait_for("document.querySelector('#scan').innerText.includes('1 thing needs a look.')");
  page.js("document.querySelector('#scan .scanhead').click(); return true;");
  page.click("Add it", "#scan");
  test::dismiss_message(page, "Added.");

  page.click("Files on this Mac", "#nav");
  page.wait_for("S.sizes && S.sizes[" + pictures + "]");
  EXPECT_EQ(page.js("return S.sizes[" + pictures + "].files"), 2);
  EXPECT_NE(page.text(".folder-list").find("4 KB \u00b7 2 files"), std::string::npos) << page.text(".folder-list");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// A folder the system cannot open is told in the system's words, with no error number made up
// from a code that is not one.
TEST(PageWords, AFolderTheSystemCannotOpenIsToldWithoutAMadeUpErrorNumber) {
  PageWorld world;
  world.write_settings();
  std::filesystem::create_directories(world.backup_folder());
  // No program is registered for anything, so the system's opener fails.
  const std::filesystem::path nothing = world.data_dir().parent_path() / "no-programs";
  std::filesystem::create_directories(nothing);
  auto env = world.env();
  for (const char* var : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) env[var] = nothing.string();
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (nothing / "no-bus").string();
  test::AppUnderTest app(env);
  PageDriver page(app);

  page.click("Open", "#hero");
  page.wait_for("document.querySelector('.layer .dialog-text')");
  const std::string told = page.text(".layer .dialog-text");
  EXPECT_NE(told, "");
  EXPECT_EQ(told.find("os error"), std::string::npos) << told;
  test::dismiss_message(page, "");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
