// A click that starts work taking more than a moment shows at once that it is at work, and then its
// answer; Settings tells what this copy can do about updates from the start. The slow step is held
// (the fake disk utility waits for a file, the update site holds its answer) and let go only once
// the page was seen at work.
#include <gtest/gtest.h>

#include <string>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"
#include "fakes/updates/update_site.h"
#include "shell/test_update_site.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kManifest = "/backup/mac/latest.json";

// Wholly inside the window and inside the part of the main area that shows.
bool in_view(PageDriver& page, const std::string& selector) {
  return page.js("const r = document.querySelector(" + test::js_text(selector) + ").getBoundingClientRect();"
                 "const m = document.querySelector('#main').getBoundingClientRect();"
                 "return r.height > 0 && r.top >= Math.max(0, m.top) && r.bottom <= Math.min(window.innerHeight, m.bottom) &&"
                 "  r.left >= 0 && r.right <= window.innerWidth;") == true;
}

std::string busy_button(const std::string& selector, const std::string& words) {
  return "(() => { const b = document.querySelector(" + test::js_text(selector) + "); return !!b && b.disabled && "
         "b.getAttribute('aria-busy') === 'true' && !!b.querySelector('.spin') && b.textContent.trim() === " +
         test::js_text(words) + "; })()";
}

ordered_json messages(PageDriver& page) {
  return page.js("return [...document.querySelectorAll('.layer .dialog-text')].map((t) => t.textContent)");
}

// A world that backs up by hand onto its drive.
class ClicksAtWork : public ::testing::Test {
 protected:
  ClicksAtWork() { world.write_settings({{"freq", "manual"}}); }

  static void open_settings(PageDriver& page) {
    page.click("Settings", "#nav");
    page.wait_for("document.querySelector('#update-line')");
  }
  // Nothing went wrong in the page, and the program ends cleanly.
  static void expect_clean_end(PageDriver& page, test::AppUnderTest& app) {
    EXPECT_EQ(page.faults(), ordered_json::array());
    EXPECT_EQ(app.close(), 0);
  }

  PageWorld world;
};

// An eject takes seconds: at every window size the link shows at once, where it was clicked, that
// the drive is being ejected; the answer comes once the drive is away, and not before.
TEST_F(ClicksAtWork, EjectShowsAtOnceThatItIsAtWorkThenItsAnswer) {
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  for (const test::WindowSize& size : test::kWindowSizes) {
    SCOPED_TRACE(size.name);
    test::resize_window(app, page, size);
    page.wait_for("qvButton('Eject', '#hero')");
    page.js("document.querySelector('#eject').scrollIntoView({ block: 'nearest' }); return true;");
    world.hold_eject(true);
    page.click("Eject", "#hero");
    page.wait_for(busy_button("#eject", "Ejecting..."));
    EXPECT_TRUE(in_view(page, "#eject")) << size.name;
    EXPECT_EQ(messages(page), ordered_json::array());
    // A second click while it ejects starts nothing.
    page.js("document.querySelector('#eject').click(); return true;");

    world.hold_eject(false);
    page.wait_for("document.querySelector('.layer .dialog-text')");
    EXPECT_EQ(messages(page), ordered_json::array({"The drive was ejected. It is safe to unplug."}));
    test::dismiss_message(page, "ejected");
    page.wait_for("document.querySelector('#chip').innerText.trim() === 'Backup drive not plugged in'");
    world.plug_drive_back_in();
    page.click("Check again", "#hero");
  }
  EXPECT_EQ(page.calls("eject_now").size(), 2u);
  expect_clean_end(page, app);
}

// A new look through this computer takes a while: at every window size "Look again" shows at once,
// where it was clicked, that it looks, and then when it looked.
TEST_F(ClicksAtWork, LookAgainShowsAtOnceThatItIsAtWorkThenItsAnswer) {
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  const std::string look_again = "#scan .scanfoot button";
  for (const test::WindowSize& size : test::kWindowSizes) {
    SCOPED_TRACE(size.name);
    test::resize_window(app, page, size);
    page.wait_for("!RP.busy && RP.data && qvButton('Look again', '#scan')");
    const int64_t looked = page.js("return RP.data.made");
    page.js("document.querySelector(" + test::js_text(look_again) + ").scrollIntoView({ block: 'nearest' }); return true;");
    world.hold_scan(true);
    page.click("Look again", "#scan");
    page.wait_for(busy_button(look_again, "Looking..."));
    EXPECT_TRUE(in_view(page, look_again)) << size.name;
    world.hold_scan(false);
    page.wait_for("!RP.busy && qvButton('Look again', '#scan') && !qvButton('Look again', '#scan').disabled");
    EXPECT_GE(page.js("return RP.data.made").get<int64_t>(), looked);
    EXPECT_EQ(page.text("#scan .scanfoot").rfind("Last looked: Today", 0), 0u) << page.text("#scan .scanfoot");
  }
  expect_clean_end(page, app);
}

// A copy built without the key for updates knows it from the start: Settings says so before any
// check, and promises no updates of its own.
TEST_F(ClicksAtWork, ACopyThatCannotInstallUpdatesSaysSoBeforeAnyCheck) {
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  open_settings(page);
  EXPECT_EQ(page.text("#update-line"),
            "This copy of Quorvale Backup cannot install updates. New versions are at quorvale.com.");
  EXPECT_EQ(page.text("#main").find("Updates install on their own"), std::string::npos) << page.text("#main");
  EXPECT_EQ(page.calls("check_updates_now").size(), 0u);
  expect_clean_end(page, app);
}

// Each click of "Check for updates now" is at work at once, in the button and the Updates line,
// and then shows its answer, also when it is the answer of the automatic check the click met.
TEST_F(ClicksAtWork, EveryCheckForUpdatesIsAtWorkAtOnceThenShowsItsAnswer) {
  test::UpdateSite site;
  site.publish_signed("0.1.2");  // the program's own version: no update
  // The site is reached directly, past the closed proxy every test's program is given.
  test::AppUnderTest app(test::merged_env(world.env(), {{kTestUpdateSiteVariable, site.server().url()},
                                                        {kTestUpdateKeyVariable, site.signer().public_key_setting()},
                                                        {"no_proxy", "127.0.0.1"}}));
  PageDriver page(app);
  open_settings(page);
  EXPECT_EQ(page.text("#update-line"), "Checks quorvale.com a few times a day");

  const std::string at_work = busy_button("#checknow", "Checking...");
  const std::string answered = "(() => { const b = document.querySelector('#checknow');"
                               "return !b.disabled && b.textContent === 'Check for updates now'; })()";
  const auto expect_answer = [&](int click) {
    const std::string line = page.text("#update-line");
    EXPECT_EQ(line.rfind("Up to date (checked today ", 0), 0u) << line;
    EXPECT_EQ(page.js("return document.querySelector('#update-line').dataset.answer"), std::to_string(click));
    EXPECT_EQ(page.text("#checked-now").rfind("Checked at ", 0), 0u) << page.text("#main");
  };

  // The automatic check runs, held at the site; a click meanwhile gets its answer.
  site.server().hold(kManifest);
  app.start_timer("update_check");
  ASSERT_TRUE(site.server().wait_for_requests(kManifest, 1));
  page.click("Check for updates now");
  page.wait_for(at_work);
  EXPECT_EQ(page.text("#update-line"), "Checking now...");
  site.server().release(kManifest);
  page.wait_for(answered);
  expect_answer(1);

  // A second click, its own check held: at work again, then its answer again.
  site.server().hold(kManifest);
  page.click("Check for updates now");
  page.wait_for(at_work);
  EXPECT_EQ(page.text("#update-line"), "Checking now...");
  EXPECT_FALSE(test::exists(page, "#checked-now"));
  ASSERT_TRUE(site.server().wait_for_requests(kManifest, 2));
  site.server().release(kManifest);
  page.wait_for(answered);
  expect_answer(2);

  EXPECT_EQ(page.calls("check_updates_now").size(), 2u);
  expect_clean_end(page, app);
}

}  // namespace
}  // namespace qv
