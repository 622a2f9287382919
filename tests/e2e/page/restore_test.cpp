#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/engine/small_mount.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/page/scheduled_runs.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

constexpr const char* kHostile = "<img src=x onerror=window.pwned=1> notes.txt";
constexpr const char* kNothingInjected = "document.querySelectorAll('img').length === 1 && window.pwned === undefined";

// The one folder on the Desktop whose name starts with prefix; its path, or empty.
fs::path restored_folder(const fs::path& desktop, const std::string& prefix) {
  fs::path found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(desktop, ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      if (!found.empty()) return {};
      found = entry.path();
    }
  }
  return found;
}

ordered_json failed_run_yesterday() {
  auto yesterday = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() - 86400;
  return {{"when", yesterday}, {"ok", false}, {"kind", ""},
          {"message", "Backup Drive does not have room for <b>this</b> backup &amp; more. Use a bigger drive, or email "
                      "Quorvale at support@quorvale.com for help."},
          {"dest", ""}, {"snapshot", ""}, {"files_new", 0}, {"files_changed", 0}, {"total_files", 0}, {"total_bytes", 0},
          {"bytes_added", 0}, {"seconds", 0}, {"problems", {std::string(kHostile) + ": could not be read", "Second note"}},
          {"ejected", false}, {"phones", ordered_json::array()}};
}

class PageRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_test_file(world.documents() / "PC notes.txt", "notes of the PC\n");
    test::write_test_file(world.documents() / kHostile, "hostile\n");
    test::write_test_file(world.documents() / "&amp; notes.txt", "ampersand\n");
    test::write_test_file(world.documents() / "letters" / "to Ann.txt", std::string(5000, 'x'));
    test::write_test_file(world.documents() / "letters" / "to Bob.txt", "dear Bob\n");
    world.write_settings();
    world.write_history(ordered_json::array({failed_run_yesterday()}));
  }

  // Runs a backup from the header button and dismisses its result note.
  void back_up(PageDriver& page) {
    page.click("Back up now", "#hdract");
    page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Backup finished.')");
    page.click("OK", ".note.result");
    page.wait_for("!document.querySelector('.note.result') && document.querySelector('#filefind') && !document.querySelector('#filefind').disabled");
  }

  // Clicks "Get it back" on the found file whose name the script function picks, once it shows: the
  // results are drawn again when a job ends.
  static void get_back_found(PageDriver& page, const std::string& picks) {
    page.wait_for("(() => { const row = [...document.querySelectorAll('#findres .filerow')].find((r) => (" + picks +
                  ")(r.querySelector('b').textContent));"
                  "const button = row && [...row.querySelectorAll('button')].find((b) => b.textContent === 'Get it back');"
                  "if (!button || button.disabled) return false; button.click(); return true; })()");
  }

  PageWorld world;
};

TEST_F(PageRestore, FinderGetFilesBackHistoryAndSettings) {
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  const fs::path desktop = app.home() / "Desktop";
  back_up(page);

  // One letter asks nothing.
  page.type("#filefind", "P");
  page.wait_for("document.querySelector('#findres').innerText.includes('Type at least 2 letters.')");
  EXPECT_EQ(page.text("#findres"), "Type at least 2 letters.");
  EXPECT_EQ(page.calls("find_files").size(), 0u);

  // A typed name finds the files, names shown exactly as they are.
  page.type("#filefind", "notes");
  page.wait_for("document.querySelector('#findres').innerText.includes('3 files found.')");
  EXPECT_EQ(page.calls("find_files").size(), 1u);
  EXPECT_EQ(page.js("return [...document.querySelectorAll('#findres .filename b')].map((b) => b.textContent).sort()"),
            ordered_json::array({"&amp; notes.txt", kHostile, "PC notes.txt"}));
  EXPECT_EQ(page.js(std::string("return ") + kNothingInjected), true);

  // "Get it back" leaves the same bytes in a new "Restored ..." folder on the Desktop.
  get_back_found(page, "(name) => name === 'PC notes.txt'");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Your file is back.')");
  fs::path restored = restored_folder(desktop, "Restored PC notes.txt ");
  ASSERT_FALSE(restored.empty());
  EXPECT_EQ(test::read_test_file(restored / "PC notes.txt"), "notes of the PC\n");
  EXPECT_NE(page.text(".note.result").find(restored.string()), std::string::npos);
  // The search runs again when the job ends.
  page.wait_for("document.querySelector('#findres').innerText.includes('3 files found.')");
  page.click("OK", ".note.result");
  page.wait_for("!document.querySelector('.note.result')");

  // A hostile name in a refusal shown as a message: text, no element.
  get_back_found(page, "(name) => name.startsWith('<img')");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('Your file is back.')");
  fs::path hostile_restore = restored_folder(desktop, "Restored img src=x");
  ASSERT_FALSE(hostile_restore.empty());
  fs::remove_all(hostile_restore);
  page.click("Open the folder", ".note.result");
  page.wait_for("document.querySelector('.layer')");
  EXPECT_EQ(page.text(".layer .dialog-text"), "This folder is not there yet: " + hostile_restore.string());
  EXPECT_EQ(page.js(std::string("return ") + kNothingInjected), true);
  page.click("OK", ".layer");
  page.click("OK", ".note.result");
  // Escape empties the box and what it found.
  page.js("document.querySelector('#filefind').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  EXPECT_EQ(page.js("return [document.querySelector('#filefind').value, document.querySelector('#findres').innerText]"),
            ordered_json::array({"", ""}));

  // Get files back: the trail, "Up" and a folder restored whole.
  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#foldercard .entries .entry')");
  EXPECT_EQ(page.text("#foldercard .trail"), "Quorvale Backup");
  EXPECT_FALSE(page.has_button("Up", "#foldercard"));
  EXPECT_TRUE(page.has_button("Get everything back", "#foldercard"));
  EXPECT_TRUE(page.has_button("Open in Finder", "#foldercard"));
  page.click("Documents", "#foldercard .entries");
  page.wait_for("document.querySelector('#foldercard .trail').innerText.includes('Documents') && document.querySelector('#foldercard .entry')");
  page.click("letters", "#foldercard .entries");
  page.wait_for("document.querySelector('#foldercard .trail').innerText.includes('letters') && document.querySelector('#foldercard .entry')");
  EXPECT_EQ(page.js("return [...document.querySelectorAll('#foldercard .trail .crumb')].map((b) => b.textContent)"),
            ordered_json::array({"Quorvale Backup", "Documents", "letters"}));
  page.shot("get-files-back");
  page.click("Up", "#foldercard");
  page.wait_for("document.querySelectorAll('#foldercard .trail .crumb').length === 2 && document.querySelector('#foldercard .entry')");
  page.click("letters", "#foldercard .entries");
  page.wait_for("document.querySelectorAll('#foldercard .trail .crumb').length === 3 && document.querySelector('#foldercard .entry')");
  // A link in the backup is never followed, so it cannot come back: the note says so.
  fs::create_symlink("to Ann.txt", world.backup_folder() / "Documents" / "letters" / "link to Ann");
  page.click("Get this whole folder back", "#foldercard");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('2 files are back.')");
  EXPECT_NE(page.text(".note.result").find("1 file could not be copied back."), std::string::npos) << page.text(".note.result");
  fs::path letters = restored_folder(desktop, "Restored letters ");
  ASSERT_FALSE(letters.empty());
  EXPECT_EQ(test::read_test_file(letters / "to Ann.txt"), std::string(5000, 'x'));
  EXPECT_EQ(test::read_test_file(letters / "to Bob.txt"), "dear Bob\n");
  // After the job the list stays at the folder the user was in, also when the user dismissed the
  // result before the page took in the job's end.
  page.click("OK", ".note.result");
  page.wait_for("!document.querySelector('.note.result') && !document.querySelector('#body[aria-busy]') && "
                "document.querySelector('#foldercard .entry')");
  EXPECT_EQ(page.js("return [...document.querySelectorAll('#foldercard .trail .crumb')].map((b) => b.textContent)"),
            ordered_json::array({"Quorvale Backup", "Documents", "letters"}));
  EXPECT_TRUE(page.has_button("Get this whole folder back", "#foldercard"));

  // History: the failed run with its notes, shown as text; the address only as a button.
  page.click("History", "#nav");
  page.wait_for("document.querySelector('#histcard table')");
  EXPECT_EQ(page.js("return document.querySelectorAll('#histcard tbody tr').length"), 2);  // restores are not runs
  EXPECT_EQ(page.js("return document.querySelectorAll('#histcard tbody tr')[1].querySelector('.dot').className"), "dot bad");
  std::string failed = page.text("#histcard tbody tr:last-child");
  EXPECT_NE(failed.find("does not have room for <b>this</b> backup &amp; more."), std::string::npos) << failed;
  EXPECT_EQ(failed.find("support@"), std::string::npos);
  EXPECT_TRUE(page.has_button("Email Quorvale", "#histcard"));
  page.js("document.querySelector('#histcard details').open = true; return true;");
  EXPECT_EQ(page.text("#histcard details .notes"), std::string(kHostile) + ": could not be read\nSecond note");
  EXPECT_EQ(page.js(std::string("return ") + kNothingInjected + " && !document.querySelector('#histcard b')"), true);
  page.shot("history");

  // Settings: the update line and the rest of About.
  page.click("Settings", "#nav");
  page.wait_for("document.querySelector('dl.about')");
  // The test build has no key to check updates with, and Settings says so from the start.
  EXPECT_EQ(page.text("dd[data-row='Updates']"),
            "This copy of Quorvale Backup cannot install updates. New versions are at quorvale.com.");
  EXPECT_EQ(page.text("dd[data-row='Terms of Use']"), "Version 3 (agreed). Read them");
  EXPECT_EQ(page.text("dd[data-row='System']"), "macOS 14.5");
  EXPECT_EQ(page.text("dd[data-row='Version']"), "0.1.2 (test version)");
  EXPECT_TRUE(page.has_button("Check for updates now"));
  page.shot("settings");
  page.click("Read them");
  page.wait_for("document.querySelector('.layer .termstext')");
  EXPECT_NE(page.text(".layer").find("Also at https://quorvale.com/terms.html"), std::string::npos);
  page.click("Close", ".layer");

  EXPECT_EQ(page.js("return document.body.innerText.includes('support@quorvale.com')"), false);
  EXPECT_EQ(page.js("return document.body.innerText.includes('Mac notes')"), false);
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// The backup folder on a real drive carries its mark. Asked for by its own path, the mark is refused
// as a path that is not in the backup; browsing, finding and "Get everything back" never show or
// copy it.
TEST_F(PageRestore, TheBackupFoldersMarkNeverComesBack) {
  test::SmallMount drive(world.drive(), "700m");  // room for the 512 MiB a backup keeps free
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root";
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  const fs::path desktop = app.home() / "Desktop";
  back_up(page);
  const fs::path mark = world.backup_folder() / ".quorvale-backup-folder";
  ASSERT_TRUE(fs::is_regular_file(mark));
  const std::string mark_bytes = test::read_test_file(mark);

  page.js("await QvShell.invoke('start_restore', { path: " + test::js_text(mark.string()) +
          ", name: '.quorvale-backup-folder', into: null }); return true;");
  test::wait_for_no_job(page);
  EXPECT_EQ(page.js("return (await QvShell.invoke('job_status')).job.error"), "That is not in the backup.");
  EXPECT_TRUE(!fs::exists(desktop) || fs::is_empty(desktop));
  page.js("await QvShell.invoke('clear_job'); return true;");

  const ordered_json found = page.js("return await QvShell.invoke('find_files', { query: 'backup-folder' })");
  EXPECT_EQ(found.dump().find("quorvale-backup-folder"), std::string::npos) << found.dump();

  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#foldercard .entries .entry')");
  EXPECT_EQ(page.js("return document.querySelector('#foldercard .entries').innerText.includes('quorvale-backup-folder')"), false);
  page.click("Get everything back", "#foldercard");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('files are back.')");
  const fs::path everything = restored_folder(desktop, "Restored Quorvale Backup ");
  ASSERT_FALSE(everything.empty());
  EXPECT_EQ(test::read_test_file(everything / "Documents" / "PC notes.txt"), "notes of the PC\n");
  EXPECT_FALSE(fs::exists(everything / ".quorvale-backup-folder"));
  EXPECT_EQ(test::read_test_file(mark), mark_bytes);
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

// Only the lock at the backup folder's top is the program's: a user's files of its name, at the
// top of Documents and in a folder of it, are backed up, shown, found and come back like any other.
TEST_F(PageRestore, AUsersFilesNamedLikeTheLockAreBackedUpAndComeBack) {
  test::write_test_file(world.documents() / ".quorvale-backup-lock", "top of Documents\n");
  test::write_test_file(world.documents() / "letters" / ".quorvale-backup-lock", "in letters\n");
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  const fs::path desktop = app.home() / "Desktop";
  back_up(page);
  const fs::path copies = world.backup_folder() / "Documents";
  EXPECT_EQ(test::read_test_file(copies / ".quorvale-backup-lock"), "top of Documents\n");
  EXPECT_EQ(test::read_test_file(copies / "letters" / ".quorvale-backup-lock"), "in letters\n");

  const ordered_json found = page.js("return (await QvShell.invoke('find_files', { query: 'backup-lock' })).total");
  EXPECT_EQ(found, 2) << page.js("return await QvShell.invoke('find_files', { query: 'backup-lock' })").dump();
  page.click("Get files back", "#nav");
  page.wait_for("document.querySelector('#foldercard .entries .entry')");
  page.click("Documents", "#foldercard .entries");
  page.wait_for("document.querySelector('#foldercard .entries').innerText.includes('.quorvale-backup-lock')");

  page.click("Get this whole folder back", "#foldercard");
  page.wait_for("document.querySelector('.note.result') && document.querySelector('.note.result').innerText.includes('files are back.')");
  const fs::path restored = restored_folder(desktop, "Restored Documents ");
  ASSERT_FALSE(restored.empty());
  EXPECT_EQ(test::read_test_file(restored / ".quorvale-backup-lock"), "top of Documents\n");
  EXPECT_EQ(test::read_test_file(restored / "letters" / ".quorvale-backup-lock"), "in letters\n");
  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
