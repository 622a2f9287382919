#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_layout.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

using test::WindowSize;

// Each screen by its menu item, and what shows once it has read what it needs.
struct Screen {
  const char* item;
  const char* shot;
  const char* ready;
};
const std::vector<Screen> kScreens = {
    {"Home", "home", "document.querySelector('#scan .scanfoot') && document.querySelector('#recentcard') && "
                     "!document.querySelector('#dayscard').innerText.includes('Loading')"},
    {"Get files back", "restore", "document.querySelector('#foldercard .entry')"},
    {"Phones", "phones", "document.querySelector('#main h1')"},
    {"Files on this Mac", "files", "S.folders && Object.values(S.sizes || {}).every(Boolean) && document.querySelector('#estimate:not(.measuring)')"},
    {"Where it is kept", "dest", "S.drives && S.clouds && document.querySelector('#current-place')"},
    {"When it runs", "schedule", "document.querySelector('#next-backup')"},
    {"History", "history", "document.querySelector('#histcard table')"},
    {"Settings", "settings", "document.querySelector('dl.about')"},
};

int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

ordered_json run(int64_t when, bool ok, const std::string& message, const std::string& dest, ordered_json problems) {
  return {{"when", when}, {"ok", ok}, {"kind", ""}, {"message", message}, {"dest", ok ? dest : ""}, {"snapshot", ""},
          {"files_new", ok ? 1204 : 0}, {"files_changed", ok ? 37 : 0}, {"total_files", 1241}, {"total_bytes", 4000000},
          {"bytes_added", ok ? 1873000000 : 0}, {"seconds", 95}, {"problems", std::move(problems)}, {"ejected", false},
          {"phones", ordered_json::array()}};
}

void show_screen(PageDriver& page, const Screen& screen) {
  page.click(screen.item, "#nav");
  page.wait_for(screen.ready);
}

// Every screen at the size the window opens at and at its smallest: nothing runs out of its card,
// no word breaks inside, and the header's labels stay on one line. The pictures are for people.
TEST(PageScreens, EveryScreenHoldsItsLayoutAtBothSizes) {
  PageWorld world;
  // Long names and paths, as users have them, and an Intel Mac's long processor name.
  world.set_processor("Intel(R) Core(TM) i9-9980HK CPU @ 2.40GHz");
  const fs::path taxes = world.documents() / "Family paperwork and receipts" / "Taxes and bills for the house 2025";
  test::write_test_file(taxes / "Property tax statement for the year 2025 final version.pdf", std::string(3000, 't'));
  test::write_test_file(world.documents() / "PC notes.txt", "notes\n");
  const fs::path projects = world.drive().parent_path().parent_path() / "Projects" / "Garden plans for the allotment";
  test::write_test_file(projects / "plan.txt", "beans\n");
  world.write_settings({{"extra", {world.documents().string(), projects.string()}}, {"freq", "weekly"},
                        {"days", {1, 4}}, {"at_min", 1230}});
  const int64_t now = now_secs();
  world.write_history(ordered_json::array(
      {run(now - 86400, false, "Backup Drive is not plugged in.", "", ordered_json::array()),
       run(now - 2 * 86400, true, "Finished, with 2 notes", world.drive().string(),
           {(taxes / "Property tax statement for the year 2025 final version.pdf").string() +
                ": could not be read, it may be open in a program.",
            world.documents().string() + ": 3 files seem to be missing from this folder on the PC."}),
       run(now - 9 * 86400, true, "Finished", world.drive().string(), ordered_json::array())}));
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
  // Folders of the home folder for the scan panel: one in the backup's plan, one not.
  test::write_test_file(app.home() / "Pictures" / "Holidays in the mountains with the whole family" / "cat.jpg", "c");
  page.click("Look again", "#scan");
  page.wait_for("document.querySelector('#scan').innerText.includes('needs a look')");

  for (const WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    for (const Screen& screen : kScreens) {
      show_screen(page, screen);
      if (std::string(screen.shot) == "home") {
        // Every section of the scan panel unfolded, and a folder's line with its path.
        page.js("for (const head of document.querySelectorAll('#scan .scanhead[aria-expanded=false]')) head.click(); return true;");
        page.wait_for("!RP.busy && document.querySelector('#scan .scanline button.plain')");
        page.js("if (!document.querySelector('#scan .scandetail')) document.querySelector('#scan .scanline button.plain').click(); return true;");
        page.wait_for("document.querySelector('#scan .scandetail')");
      }
      if (std::string(screen.shot) == "history") {
        page.js("for (const notes of document.querySelectorAll('#histcard details')) notes.open = true; return true;");
        EXPECT_EQ(test::text_lines(page, "#histcard td.when"), 1) << size.name;
      }
      EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << screen.shot << " at " << size.name;
      EXPECT_EQ(test::text_lines(page, "#hdract button"), 1) << screen.shot << " at " << size.name;
      EXPECT_EQ(test::text_lines(page, "#chip"), 1) << screen.shot << " at " << size.name;
      EXPECT_EQ(test::text_lines(page, "#pcline"), 1) << screen.shot << " at " << size.name;
      page.shot(std::string("screens/") + size.name + "/" + screen.shot);
    }

    // A message, and the terms of use read from Settings.
    page.js("toast('The drive was ejected. It is safe to unplug.'); return true;");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "message at " << size.name;
    page.shot(std::string("screens/") + size.name + "/message");
    test::dismiss_message(page, "ejected");
    page.click("Read them");
    page.wait_for("document.querySelector('.layer .termstext')");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "terms at " << size.name;
    page.shot(std::string("screens/") + size.name + "/terms");
    page.click("Close", ".layer");
  }

  // A backup running: the big card on Home, the slim strip on the other screens.
  world.hold_eject(true);
  page.js("const st = (await QvShell.invoke('overview')).settings; st.eject_after = true;"
          "await QvShell.invoke('save_settings', { settings: st }); return true;");
  page.click("Home", "#nav");
  page.click("Back up now", "#hdract");
  page.wait_for("document.querySelector('#runcard') && S.job.job.phase === 'Ejecting the drive'");
  for (const WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    page.click("Home", "#nav");
    page.wait_for("document.querySelector('#runcard')");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "running card at " << size.name;
    page.shot(std::string("screens/") + size.name + "/running");
    page.click("History", "#nav");
    page.wait_for("document.querySelector('#runstrip') && document.querySelector('#histcard table')");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "strip at " << size.name;
    EXPECT_EQ(test::text_lines(page, "#runstrip b"), 1) << size.name;
    EXPECT_EQ(test::text_lines(page, "#hdract button"), 1) << size.name;
    EXPECT_EQ(test::text_lines(page, "#chip"), 1) << size.name;
    page.shot(std::string("screens/") + size.name + "/strip");
  }
  world.hold_eject(false);
  page.wait_for("document.querySelector('.note.result') || !jobRunning()");

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// The terms gate and the three steps of the first-setup wizard, at both sizes.
TEST(PageScreens, GateAndWizardHoldTheirLayoutAtBothSizes) {
  test::AppUnderTest app;
  test::write_test_file(app.home() / "Documents" / "a.txt", "a\n");
  test::write_test_file(app.home() / "Pictures" / "p.jpg", "p\n");
  PageDriver page(app);
  for (const WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    page.wait_for("document.querySelector('#agree')");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "gate at " << size.name;
    page.shot(std::string("screens/") + size.name + "/gate");
  }
  test::accept_terms(page);
  for (const WindowSize& size : test::kWindowSizes) {
    test::resize_window(app, page, size);
    page.js("S.setup = 1; go('files'); return true;");
    page.wait_for("S.folders && Object.values(S.sizes || {}).every(Boolean) && document.querySelector('.stepper')");
    test::press(page, "#mode-pick");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "wizard step 1 at " << size.name;
    EXPECT_EQ(test::text_lines(page, "#hdract button"), 1) << size.name;
    page.shot(std::string("screens/") + size.name + "/wizard-1");
    test::press(page, "#mode-all");
    // A tick shows only on what is chosen.
    EXPECT_EQ(page.js("const tick = icon('check').firstChild.getAttribute('d');"
                      "return [...document.querySelectorAll('.choice:not(.on) svg path')].some((p) => p.getAttribute('d') === tick)"),
              false);
    page.click("Next: where to keep it");
    page.wait_for("S.drives && S.clouds && document.querySelector('#new-place')");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "wizard step 2 at " << size.name;
    page.shot(std::string("screens/") + size.name + "/wizard-2");
    page.js("S.setup = 3; go('schedule'); return true;");
    page.wait_for("document.querySelector('#next-backup')");
    EXPECT_EQ(test::layout_faults(page), ordered_json::array()) << "wizard step 3 at " << size.name;
    page.shot(std::string("screens/") + size.name + "/wizard-3");
  }
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
