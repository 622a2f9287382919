#include <gtest/gtest.h>

#include <string>

#include "fakes/engine/small_mount.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv::test {
namespace {

using json = nlohmann::ordered_json;

constexpr WindowSize kSmallWindow = kWindowSizes[1];

// Whether everything the selectors find lies within what the main area shows of itself (it
// scrolls on its own, inside the window).
bool shown_in_main(PageDriver& page, const std::string& selectors) {
  return page.js("const main = document.querySelector('#main').getBoundingClientRect();"
                 "const bottom = Math.min(main.bottom, window.innerHeight);"
                 "const found = [...document.querySelectorAll(" + js_text(selectors) + ")];"
                 "return found.length > 0 && found.every((e) => { const r = e.getBoundingClientRect();"
                 "  return r.height > 0 && r.top >= main.top && r.bottom <= bottom; });") == true;
}

// Clicks the drive's choice and waits until the panel it opens names it, ready to use.
void pick_drive(PageDriver& page, const std::string& label) {
  page.wait_for("document.querySelector('#main .choice[data-root$=" + js_text("/" + label) + "]')");
  press(page, "#main .choice[data-root$=" + js_text("/" + label) + "]");
  page.wait_for("document.querySelector('#new-place h3').innerText === " + js_text("Use " + label) +
                " && !document.querySelector('#use-dest').disabled");
}

// In a small window the panel a click on a drive fills lies below the choices: the click brings it
// into view, in the first-setup wizard and on Where it is kept.
TEST(OpenedPanel, ADriveClickedInASmallWindowShowsItsPanel) {
  PageWorld world;
  world.write_settings({{"setup_done", false}, {"dest", nullptr}});
  // Only a mount point is listed as a drive.
  SmallMount drive(world.drive(), "8m");
  SmallMount other(world.drive().parent_path() / "Other Drive", "8m");
  if (!drive.mounted() || !other.mounted()) GTEST_SKIP() << "mounting a drive needs root here";
  AppUnderTest app(world.env());
  PageDriver page(app);
  accept_terms(page);
  resize_window(app, page, kSmallWindow);

  press(page, "#hdract button");  // "Set up a backup"
  page.click("Next: where to keep it");
  page.wait_for("S.setup === 2 && S.drives && S.clouds");
  EXPECT_FALSE(shown_in_main(page, "#new-place #use-dest")) << "the panel starts out of sight";
  pick_drive(page, PageWorld::kDriveLabel);
  EXPECT_TRUE(shown_in_main(page, "#new-place h3, #new-place #newfolder, #new-place #use-dest"));
  app.shot("setup/drive-picked-in-a-small-window");
  press(page, "#use-dest");
  dismiss_message(page, "");
  page.wait_for("S.ov.settings.dest && !S.destPick");

  page.click("Home", "#nav");  // leaves the wizard
  page.click("Where it is kept", "#nav");
  page.wait_for("S.screen === 'dest' && S.setup === 0 && document.querySelector('#current-place')");
  page.js("document.querySelector('#main').scrollTo(0, 0); return true;");
  pick_drive(page, "Other Drive");
  EXPECT_TRUE(shown_in_main(page, "#new-place h3, #new-place #newfolder, #new-place #use-dest"));
  page.js("document.querySelector('#main').scrollTo(0, 0); return true;");
  press(page, "#open-net");
  page.wait_for("document.querySelector('#net-path')");
  EXPECT_TRUE(shown_in_main(page, "#net-path"));

  EXPECT_EQ(page.faults(), json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv::test
