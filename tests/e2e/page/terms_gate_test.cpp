#include <gtest/gtest.h>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kGateHeading = "document.querySelector('.gatecard h1') && document.querySelector('.gatecard h1').textContent";

// A user who agreed to an older edition meets the gate; declining keeps it, agreeing records the
// version and shows Home, here of a backup not set up yet.
TEST(PageTerms, GateDeclinedKeepsItAgreedRecordsTheVersion) {
  PageWorld world;
  world.write_settings({{"terms_accepted", PageWorld::kTermsVersion - 1}, {"setup_done", false}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);

  page.wait_for(std::string(kGateHeading) + " === 'Our Terms of Use have changed'");
  EXPECT_EQ(page.js("return document.querySelector('#chip').hidden"), true);
  EXPECT_EQ(page.text("#hdract"), "");
  EXPECT_FALSE(page.js("return !!document.querySelector('#nav')"));
  EXPECT_NE(page.text(".gatecard .termstext").find("Version 3 · Last updated November 30, 2026"), std::string::npos);
  page.shot("terms-gate");

  page.click("I do not agree", ".gatecard");
  page.wait_for(std::string(kGateHeading) + " === 'Please read the Terms of Use'");
  EXPECT_EQ(world.read_settings()["terms_accepted"], 0);
  EXPECT_EQ(world.read_settings()["dest"], world.drive_dest());  // nothing else of the settings changed

  page.click("I agree", ".gatecard");
  page.wait_for("document.querySelector('#nav') && document.querySelector('#hero')");
  EXPECT_EQ(world.read_settings()["terms_accepted"], PageWorld::kTermsVersion);
  EXPECT_EQ(page.js("return document.querySelector('#chip').hidden"), false);
  EXPECT_EQ(page.calls("accept_terms")[0]["args"], (ordered_json{{"version", PageWorld::kTermsVersion}}));

  // Not set up yet: the header offers the setup, which opens its first step.
  EXPECT_EQ(page.text("#chip"), "Mac backup not set up");
  EXPECT_NE(page.text("#hero").find("No backups yet"), std::string::npos);
  page.click("Set up a backup", "#hdract");
  page.wait_for("document.querySelector('#main').dataset.screen === 'files'");
  EXPECT_EQ(page.text("#main h1"), "What to back up from this Mac");
  EXPECT_EQ(page.js("return document.querySelector('#nav [aria-current=page]').dataset.nav"), "files");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
