// What the page costs while the window sits idle: on Home, on Phones with no phone and on Phones
// with a phone waiting for its OK, screens a user may leave open for hours.
//
// Every step of an animation repaints the window, tens of milliseconds of processor where it is
// drawn without a graphics card, so no endless animation may run there. The opt-in test reads what
// the web view's own process takes in that time (QV_IDLE_CPU_SECONDS: how long each screen is
// watched; 120 for a fair figure), with the page's polls on their own clock as for a user: under
// 2 % of a core.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "fakes/common/eventually.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/sim_phones.h"
#include "fakes/shell/app_under_test.h"
#include "fakes/shell/web_process_time.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::AppUnderTest;

// What each screen shows once it is drawn.
const std::string kHomeShown = "document.querySelector('#main[data-screen=overview] .card')";
const std::string kNoPhoneShown = "document.querySelector('#nophone')";
const std::string kWaitingPhoneShown = "document.querySelector('.card.phone .fix')";

// An iPhone that has not allowed this computer yet: its card shows "Do this now" and watches.
const ordered_json kWaitingIphone = {{"name", "Ann's iPhone"}, {"persistent_id", "00008030-001A"}, {"product", "iPhone"}};

// The screen is drawn and what it reads first is in: no spinner is left but a watching line's.
std::string settled(const std::string& shown) {
  return "(" + shown + ") && !document.querySelector('#main .spin:not(.watching .spin)')";
}

// The words around every endless animation on the page.
const std::string kEndlessAnimations =
    "return document.getAnimations().filter((a) => a.effect && a.effect.getTiming().iterations === Infinity)"
    ".map((a) => a.effect.target.closest('p, li, div').innerText.trim())";

TEST(PageIdle, ScreensThatWaitOnTheUserRunNoEndlessAnimation) {
  test::PageWorld world;
  world.write_settings();
  test::SimPhones phones;
  AppUnderTest app(test::merged_env(world.env(), phones.env()));
  test::PageDriver page(app);
  auto endless_on = [&](const std::string& screen, const std::string& shown) {
    page.js("go(" + test::js_text(screen) + "); return true;");
    page.wait_for(settled(shown));
    return page.js(kEndlessAnimations);
  };
  EXPECT_EQ(endless_on("overview", kHomeShown), ordered_json::array()) << "Home";
  EXPECT_EQ(endless_on("phones", kNoPhoneShown), ordered_json::array()) << "Phones with no phone";
  phones.plug("ann", kWaitingIphone, {}, true);
  EXPECT_EQ(endless_on("phones", kWaitingPhoneShown), ordered_json::array()) << "Phones with a phone waiting for its OK";
  EXPECT_EQ(page.faults(), ordered_json::array());
}

int idle_seconds() {
  const char* seconds = std::getenv("QV_IDLE_CPU_SECONDS");
  return seconds == nullptr ? 0 : std::atoi(seconds);
}

// About what Home takes, far below what a turning spinner took (17 to 23 %).
constexpr double kIdleShareOfACore = 0.02;

// The page's timers run as they do outside tests: no timer hold in the page. The page driver
// needs that hold, so these waits are the test's own.
const std::map<std::string, std::string> kPageOnItsOwnClock = {{"QV_TEST_PAGE_SCRIPT", ""}};

void wait_until(AppUnderTest& app, const std::string& expression) {
  if (!test::eventually([&] { return app.run_js("return !!(" + expression + ")") == true; })) {
    throw std::runtime_error("never came true: " + expression);
  }
}

// What the program does as it starts and as the screen first draws (reading the backup, the scan
// of this computer, laying out and painting) goes on for a while after the screen shows, longer on
// a busy machine: the watch begins after two seconds in which the web process took less than a
// tenth of a core, or after a minute at most (a screen that never gets there is measured all the
// same).
void wait_until_quiet(pid_t web) {
  constexpr auto kSpell = std::chrono::milliseconds(2000);
  for (int spells = 0; spells < 30; ++spells) {
    auto before = test::processor_time(web);
    std::this_thread::sleep_for(kSpell);
    if (test::processor_time(web) - before < kSpell / 10) return;
  }
}

// The web process's share of one core while the page sits on the screen, once it has settled.
double idle_share(AppUnderTest& app, const std::string& screen, const std::string& shown) {
  wait_until(app, "S.ov");
  app.run_js("go(" + test::js_text(screen) + "); return true;");
  wait_until(app, settled(shown));
  pid_t web = test::web_process_of(app.pid());
  if (web < 0) throw std::runtime_error("no web process under the program");
  wait_until_quiet(web);
  auto cpu_before = test::processor_time(web);
  auto wall_before = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds()));
  double cpu = (test::processor_time(web) - cpu_before).count();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  std::printf("idle on %s: %.2f s of processor in %.0f s (%.1f %% of a core)\n", screen.c_str(), cpu, wall, 100 * cpu / wall);
  return cpu / wall;
}

TEST(PageIdle, HomeAndPhonesLeaveTheProcessorIdle) {
  if (idle_seconds() <= 0) GTEST_SKIP() << "set QV_IDLE_CPU_SECONDS to watch each screen that long";
  test::PageWorld world;
  world.write_settings();
  test::SimPhones phones;
  AppUnderTest app(test::merged_env(test::merged_env(world.env(), phones.env()), kPageOnItsOwnClock));
  app.resize(900, 600);
  EXPECT_LT(idle_share(app, "overview", kHomeShown), kIdleShareOfACore) << "Home";
  EXPECT_LT(idle_share(app, "phones", kNoPhoneShown), kIdleShareOfACore) << "Phones with no phone";
  phones.plug("ann", kWaitingIphone, {}, true);
  EXPECT_LT(idle_share(app, "phones", kWaitingPhoneShown), kIdleShareOfACore) << "Phones with a phone waiting for its OK";
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
