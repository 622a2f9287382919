// A backup kept in a cloud folder that has two spellings, as on a current Mac: ~/Dropbox is a link
// to ~/Library/CloudStorage/Dropbox, and both are listed. After the report's "Add it" on the other
// spelling's line, the backup holds the cloud folder's files once and never a copy of itself, a
// backup with nothing changed copies nothing, and the report calls both lines in the backup.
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

// The report's cloud lines, read afresh.
ordered_json cloud_lines(PageDriver& page) {
  page.click("Look again", "#scan");
  page.wait_for("!RP.busy && RP.data && RP.data.lines.some((l) => l.section === 'cloud')");
  return page.js("return RP.data.lines.filter((l) => l.section === 'cloud')");
}

// Files the newest run copied.
uint64_t copied_by_last_run(const PageWorld& world) {
  const ordered_json runs = ordered_json::parse(test::read_test_file(world.data_dir() / "history.json"));
  return runs.at(0).at("files_new").get<uint64_t>() + runs.at(0).at("files_changed").get<uint64_t>();
}

TEST(PageCloudSpellings, AddingTheOtherSpellingNeverCopiesTheBackupIntoItself) {
  for (bool kept_in_link : {false, true}) {
    SCOPED_TRACE(kept_in_link ? "kept in ~/Dropbox, the target added" : "kept in the target, ~/Dropbox added");
    PageWorld world;
    test::write_test_file(world.documents() / "letter.txt", "Dear Ann\n");
    world.write_settings({{"freq", "manual"}});
    test::AppUnderTest app(world.env());
    const fs::path target = app.home() / "Library/CloudStorage/Dropbox", link = app.home() / "Dropbox";
    test::write_test_file(target / "notes.txt", "shared notes\n");
    fs::create_directory_symlink(target, link);
    const fs::path kept = kept_in_link ? link : target, other = kept_in_link ? target : link;
    PageDriver page(app);
    const ordered_json chosen = page.js("const answer = await QvShell.invoke('set_destination', { root: " +
                                        test::js_text(kept.string()) + ", kind: 'cloud', label: 'Dropbox', folder: " +
                                        test::js_text(PageWorld::kBackupFolder) + " }); await refresh(); return answer;");
    ASSERT_EQ(chosen["ok"], true) << chosen.dump();
    test::run_backup_from_home(page);

    // "Add it" on the line of the other spelling.
    const ordered_json before = cloud_lines(page);
    ASSERT_EQ(before.size(), 2u) << before.dump();
    const size_t other_line = before[0]["path"] == other.string() ? 0 : 1;
    ASSERT_EQ(before[other_line]["path"], other.string());
    ASSERT_EQ(before[other_line]["action"], "add");
    const std::string cloud_section =
        "[...document.querySelectorAll('#scan .scansec')].find((e) => e.querySelector('.scanhead').textContent.startsWith('Cloud folders'))";
    page.js(cloud_section + ".querySelector('.scanhead').click(); return true;");
    page.wait_for(cloud_section + ".querySelectorAll('.scanline').length === 2");
    page.js(cloud_section + ".querySelectorAll('.scanline')[" + std::to_string(other_line) +
            "].querySelector('button.main').click(); return true;");
    test::dismiss_message(page, "Added. It is copied with the next backup.");

    test::run_backup_from_home(page);
    const fs::path backup = target / PageWorld::kBackupFolder;
    EXPECT_EQ(test::read_test_file(backup / "Dropbox" / "notes.txt"), "shared notes\n");
    for (int again = 0; again < 2; ++again) {
      test::run_backup_from_home(page);
      EXPECT_EQ(copied_by_last_run(world), 0u) << "backup " << again + 3;
    }
    for (const auto& entry : fs::recursive_directory_iterator(backup))
      EXPECT_NE(entry.path().filename(), PageWorld::kBackupFolder) << entry.path();

    for (const auto& line : cloud_lines(page)) {
      EXPECT_EQ(line["facts"][0], ordered_json::array({"In the backup", "Yes"})) << line["path"];
      EXPECT_EQ(line["action"], "") << line["path"];
    }
    EXPECT_EQ(page.faults(), ordered_json::array());
    EXPECT_EQ(app.close(), 0);
  }
}

}  // namespace
}  // namespace qv
