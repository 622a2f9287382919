/*
 * Drives the screen where the place for backups is chosen, and checks what the page shows against
 * the folders on disk and the stored settings. Each test lays out its drives or folders first and
 * then starts the app, which learns where they are from its environment. From there the tests
 * press and type as a user would, and now and then read or change the page's own state object S.
 * The page gets its answers later than the click, so a wait on S or on the document stands between
 * a press and the checks that depend on it. Each test ends by asking the page for its faults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"
#include "fakes/shares/fake_share_network.h"
#include "fakes/shell/app_under_test.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Registered below as what the fake diskutil answers: on USB, not internal, ejectable. The mounted
// stick is then expected to be stored with the kind "removable".
constexpr const char* kRemovablePlist =
    "<plist version=\"1.0\"><dict><key>BusProtocol</key><string>USB</string>"
    "<key>Internal</key><false/><key>Ejectable</key><true/></dict></plist>\n";
// One fixed text, so the same characters can be searched for in the page's state, its document,
// its inputs and the arguments of the programs that were run.
constexpr const char* kPassword = "s3cret-Pw!";

// The password typed into the network form, anywhere in the page's state or document.
std::string password_seen(PageDriver& page) {
  // Gives back the names of the places where the password was found, so an empty string means
  // nowhere and a failed check says where it is. Inputs are looked at one by one because text
  // typed into a field changes its value property, which outerHTML doesn't show. Dumping the
  // password through json turns it into a quoted JavaScript string.
  return page.js("const p = " + json(kPassword).dump() +
                 "; const state = JSON.stringify(S); const inputs = [...document.querySelectorAll('input')]"
                 ".some((i) => i.value.includes(p));"
                 "return (state.includes(p) ? 'state ' : '') + (document.documentElement.outerHTML.includes(p) ? "
                 "'document ' : '') + (inputs ? 'input' : '');");
}

// The red notes on the screen other than the warning about this computer's own drive.
std::string refusal_shown(PageDriver& page) {
  // The same-drive warning is red too and would otherwise be taken for a refusal. The texts are
  // joined with '|', so a second refusal makes the comparison with a single sentence fail, and an
  // empty string means none is shown.
  return page.js("return [...document.querySelectorAll('.note.red')].map((n) => n.innerText)"
                 ".filter((t) => !t.startsWith('This folder is on the same drive')).join('|')");
}

// The folder name's preview is the folder that is really made from what the user typed.
TEST(WhereItIsKept, TheNamePreviewIsTheFolderThatIsMade) {
  TempFolder volumes("qv-volumes");
  const fs::path root = volumes / "Plain folder";
  fs::create_directories(root);
  AppUnderTest app(std::map<std::string, std::string>{{"QV_VOLUMES_DIR", volumes.path().string()}});
  PageDriver page(app);
  accept_terms(page);
  page.js("go('dest');");
  page.wait_for("S.drives && S.clouds && S.screen === 'dest'");
  // The picker's answer is set before the button is pressed, because the press is what asks for
  // it.
  stub_folder_picker(page, root.string());
  press(page, "#pick-drive-folder");
  page.wait_for("S.destPick && document.querySelector('#new-path')");
  for (const auto& [typed, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Trip: 2026?", (root / "Trip 2026").string()},
           {"  Photos... ", (root / "Photos").string()},
           {"???", "a folder with another name (\\ / : * ? \" < > | can't be used)"},
           {"..", "a folder with another name (a name can't be only dots)"},
           {".", "a folder with another name (a name can't be only dots)"},
           {"Older Copies", "a folder with another name (\"Older copies\" is a folder inside the backup)"},
           {"CON", "a folder with another name (CON, AUX, NUL, COM1, LPT1 and the like are kept for devices)"},
           {"<b>x</b>", (root / "bxb").string()}}) {
    page.type("#newfolder", typed);
    EXPECT_EQ(page.text("#new-path"), shown) << typed;
  }
  // ".." is refused for what it is, and the refusal goes once the name can be used.
  const std::string example = "\"" + page.js("return defaultFolder()").get<std::string>() + "\"";
  // The example name is taken from the page's own defaultFolder(), so the expected sentence holds
  // whatever that name is on this machine.
  const std::string only_dots = "A folder name can't be only dots. Type a name for the backup folder, like " + example + ".";
  page.type("#newfolder", "..");
  press(page, "#use-dest");
  // One of the two red notes is the same-drive warning. Waiting for just one could end before the
  // refusal has arrived.
  page.wait_for("document.querySelectorAll('#new-place .note.red').length === 2");
  EXPECT_EQ(refusal_shown(page), only_dots);
  page.type("#newfolder", "...");
  EXPECT_EQ(refusal_shown(page), only_dots) << "still no usable name";
  page.type("#newfolder", "<b>x</b>");
  EXPECT_EQ(refusal_shown(page), "");
  press(page, "#use-dest");
  page.wait_for("S.ov.settings.dest && !S.destPick");
  dismiss_message(page, "");
  EXPECT_EQ(stored_settings(page)["dest"]["folder"], "bxb");
  EXPECT_TRUE(fs::is_directory(root / "bxb"));
  EXPECT_FALSE(fs::exists(root / "<b>x</b>"));
  // Counts the entries of the picked folder. The one is "bxb", so pressing the button with ".."
  // left no folder behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1) << "nothing made for a refused name";

  // The same for a rename: the refusal says why, and goes with a name that can be used.
  page.wait_for("document.querySelector('#current-place')");
  page.type("#renamefolder", ".");
  press(page, "#rename");
  // Two notes again, this time under the current place: the same-drive warning and the refusal of
  // the name.
  page.wait_for("document.querySelectorAll('#current-place .note.red').length === 2");
  EXPECT_EQ(refusal_shown(page), only_dots);
  page.type("#renamefolder", "Trip");
  EXPECT_EQ(refusal_shown(page), "");
  // "Trip" was typed but the rename button not pressed again, so the stored name must still be the
  // old one.
  EXPECT_EQ(stored_settings(page)["dest"]["folder"], "bxb");
  EXPECT_EQ(page.faults(), json::array());
}

// A drive picked again with the name left blank: the preview names the folder the program goes
// back to, the backup folder it renamed, and that is the folder used.
TEST(WhereItIsKept, TheBlankNamePreviewIsTheFolderThatIsUsed) {
  PageWorld world;
  // No place is stored at the start, so the places used here are the ones picked below, in that
  // order.
  world.write_settings({{"dest", nullptr}, {"freq", "manual"}});
  SmallMount drive(world.drive(), "8m");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a tmpfs drive needs root";
  // Two levels above the drive's own folder, so it lies outside the mount and counts as another
  // place.
  const fs::path elsewhere = world.drive().parent_path().parent_path() / "Elsewhere";
  fs::create_directories(elsewhere);
  AppUnderTest app(world.env());
  PageDriver page(app);
  // Picks a place by calling the program directly, without the form, and gives back whether it was
  // accepted. Each value goes through json so that quotes or backslashes in a path can't break the
  // script.
  const auto pick = [&](const fs::path& root, const std::string& kind, const std::string& label, const std::string& folder) {
    return page.js("return (await QvShell.invoke('set_destination', { root: " + json(root.string()).dump() +
                   ", kind: " + json(kind).dump() + ", label: " + json(label).dump() + ", folder: " +
                   json(folder).dump() + " })).ok");
  };
  // The order builds the situation: the drive is picked with a blank name, its folder is renamed,
  // and then another place is chosen. The drive is no longer the current place, so the name
  // "Family Backup" has to come from what the program remembers of it.
  ASSERT_EQ(pick(world.drive(), "removable", "Backup Drive", ""), true);
  ASSERT_EQ(page.js("return (await QvShell.invoke('rename_backup_folder', { name: 'Family Backup' })).ok"), true);
  ASSERT_EQ(pick(elsewhere, "folder", "Elsewhere", "Backups"), true);
  // The calls above went past the page, so it has to read the settings again before its screen is
  // opened.
  page.js("await refresh(); go('dest'); return true;");
  page.wait_for("S.drives && S.screen === 'dest'");
  press(page, "[data-root=" + json(world.drive().string()).dump() + "]");
  // Until the real name is known the preview starts with "a backup folder in". Reading it before
  // that text goes would compare the wrong thing.
  page.wait_for("S.destPick && !document.querySelector('#new-path').textContent.startsWith('a backup folder in')");
  EXPECT_EQ(page.text("#new-path"), (world.drive() / "Family Backup").string());
  EXPECT_EQ(page.js("return document.querySelector('#newfolder').placeholder"), "Family Backup");
  app.shot("setup/blank-name-preview");
  press(page, "#use-dest");
  // The stored place is already set, to Elsewhere, so the wait asks for the drive's root and not
  // just for any place.
  page.wait_for("S.ov.settings.dest && S.ov.settings.dest.root === " + json(world.drive().string()).dump() + " && !S.destPick");
  EXPECT_EQ(world.read_settings()["dest"]["folder"], "Family Backup");
  EXPECT_EQ(page.faults(), json::array());
}

// Walks through the screen once in a user's order: pick a place, meet a refusal, use it, rename
// it, try the network form twice, then pick a cloud folder. Each part starts from the state the
// one before it left, so the parts can't be swapped.
TEST(WhereItIsKept, NewPlaceRenameAndTheNetworkForm) {
  FakeShareNetwork net;
  net.system.add_program("/usr/sbin/diskutil", kRemovablePlist);
  SmallMount stick(net.volumes() / "Stick", "8m");
  fs::create_directories(net.volumes() / "Plain folder");
  AppUnderTest app(std::map<std::string, std::string>{{"QV_VOLUMES_DIR", net.volumes().string()}});
  PageDriver page(app);
  accept_terms(page);
  page.js("go('dest');");
  page.wait_for("S.drives && S.clouds && S.screen === 'dest'");
  EXPECT_EQ(page.text("#new-place h3"), "Pick a drive");
  // With nothing picked yet there is no place to use, so the button must be off.
  EXPECT_EQ(page.js("return document.querySelector('#use-dest').disabled"), true);

  // A drive when this machine lets the test mount one; a plain folder otherwise.
  const fs::path root = stick.mounted() ? net.volumes() / "Stick" : net.volumes() / "Plain folder";
  // Kind and label depend on whether the mount worked. Both are compared below with what gets
  // stored, so they follow the same condition as the root.
  const json want_kind = stick.mounted() ? "removable" : "folder";
  const std::string label = stick.mounted() ? "Stick" : "Plain folder on this Mac";
  if (stick.mounted()) {
    press(page, "[data-root=" + json(root.string()).dump() + "]");
  } else {
    stub_folder_picker(page, root.string());
    press(page, "#pick-drive-folder");
  }
  page.wait_for("S.destPick");
  EXPECT_EQ(page.text("#new-place h3"), "Use " + label);
  page.wait_for("!document.querySelector('#new-path').textContent.startsWith('a backup folder in')");
  EXPECT_EQ(page.js("return document.querySelector('#newfolder').placeholder"), page.js("return defaultFolder()"));
  EXPECT_EQ(page.text("#new-path"), (root / page.js("return defaultFolder()").get<std::string>()).string());
  page.type("#newfolder", "Ours");
  // A refusal shows in red under the place and changes nothing.
  page.js("S.destPick = Object.assign({}, S.destPick, { root: S.destPick.root + '/gone' }); return true;");
  press(page, "#use-dest");
  page.wait_for("document.querySelector('#new-place .note.red')");
  // The refused place must not reach the settings: the app started with none and still has none.
  EXPECT_EQ(stored_settings(page)["dest"], nullptr);
  // Takes off the five characters of "/gone" again and draws the screen anew. The name typed
  // before the refusal must still be there, which the preview checks next.
  page.js("S.destPick.root = S.destPick.root.slice(0, -5); renderShell(); return true;");
  EXPECT_EQ(page.text("#new-path"), (root / "Ours").string());
  press(page, "#use-dest");
  page.wait_for("S.ov.settings.dest && !S.destPick");
  dismiss_message(page, "");
  // The whole object is compared, so a missing or an extra field fails as well as a wrong value.
  EXPECT_EQ(stored_settings(page)["dest"],
            (json{{"root", root.string()}, {"kind", want_kind}, {"label", label}, {"folder", "Ours"}}));
  page.wait_for("document.querySelector('#current-place')");

  // Rename is offered only for a different, non-blank name.
  EXPECT_EQ(page.js("return document.querySelector('#renamefolder').value"), "Ours");
  // "  Ours " is the present name once its outer spaces are gone, and "   " is blank, so neither
  // is a rename. "Family" has to be the last row, because it stays in the field and the press
  // after the loop uses it.
  for (const auto& [typed, enabled] : std::vector<std::pair<std::string, bool>>{
           {"Ours", false}, {"  Ours ", false}, {"   ", false}, {"Family", true}}) {
    page.type("#renamefolder", typed);
    EXPECT_EQ(page.js("return !document.querySelector('#rename').disabled"), enabled) << "'" << typed << "'";
  }
  press(page, "#rename");
  page.wait_for("S.ov.settings.dest.folder === 'Family'");
  dismiss_message(page, "");
  EXPECT_TRUE(fs::is_directory(root / "Family"));
  EXPECT_EQ(page.js("return document.querySelector('#renamefolder').value"), "Family");
  app.shot("setup/current-place");
  // The eject switch is stored, and with a timed plan the page warns that the drive is missed next time.
  if (stick.mounted()) {
    // A plain folder can't be ejected, so this part needs the mounted stick.
    press(page, "#eject-after");
    page.wait_for("document.querySelector('#current-place').textContent.includes('the Mac only sees the drive again')");
    EXPECT_EQ(stored_settings(page)["eject_after"], true);
  }

  // The network form: the share asks for a login, the user types one, then cancels.
  press(page, "#open-net");
  ASSERT_TRUE(exists(page, "#net-form"));
  // The password field isn't shown until the share asks for a login or the user opens that part of
  // the form.
  EXPECT_FALSE(exists(page, "#net-pw"));
  press(page, "#net-connect");
  EXPECT_EQ(page.text("#net-msg"), "Type the address of the network folder, like smb://NAS/Backups.");
  // The refusal is set up before the connect is pressed. The page must answer it by asking for a
  // login, which the wait on askLogin checks.
  net.refuse_mount("execution error: User canceled. (-128)");
  // The address is typed in the Windows manner here and as an smb address the second time, so both
  // spellings are tried.
  page.type("#net-path", "\\\\NAS\\Backups");
  press(page, "#net-connect");
  page.wait_for("S.net && !S.net.busy && S.net.askLogin");
  EXPECT_NE(page.text("#net-msg").find("wants a user name and password"), std::string::npos) << page.text("#net-msg");
  page.type("#net-user", "jane");
  page.type("#net-pw", kPassword);
  app.shot("setup/network-form");
  press(page, "#net-cancel");
  EXPECT_FALSE(exists(page, "#net-form"));
  // Cancelling must drop the password from the state, the document and the inputs, not just hide
  // the form.
  EXPECT_EQ(password_seen(page), "");

  // Again, and this time the share connects: it becomes the picked place and the password is gone.
  press(page, "#open-net");
  // Opens the login fields at once, without a first connect that is refused.
  press(page, "#net-login");
  page.type("#net-path", "smb://NAS/Backups");
  page.type("#net-user", "jane");
  page.type("#net-pw", kPassword);
  net.serve_share("NAS", "Backups", "Backups");
  press(page, "#net-connect");
  page.wait_for("!S.net && S.destPick && S.destPick.kind === 'network'", 30000);
  EXPECT_EQ(password_seen(page), "");
  EXPECT_EQ(page.js("return S.destPick.root"), (net.volumes() / "Backups").string());
  // A program's arguments can be read by other processes on the machine, so the password must not
  // be in the arguments of a program that was run.
  for (const std::string& arg : net.all_recorded_arguments()) EXPECT_EQ(arg.find(kPassword), std::string::npos);

  // A cloud folder whose app is not running says so on its choice, and in red once picked.
  page.js("S.clouds = [{ provider: 'dropbox', name: 'Dropbox', app: 'Dropbox', path: " +
          json((net.home() / "Dropbox").string()).dump() + ", running: false, free: 0 }]; renderShell(); return true;");
  // The cloud choice is found by the same path that was put into S.clouds above. Dumping it
  // through json gives the quotes the selector needs.
  const std::string cloud_choice = "[data-root=" + json((net.home() / "Dropbox").string()).dump() + "]";
  EXPECT_EQ(page.text(cloud_choice + " .choice-sub"),
            "Saved in your Dropbox folder; the Dropbox app uploads it \u00b7 the app is not running");
  press(page, cloud_choice);
  EXPECT_EQ(page.text("#new-place .note.red"),
            "The Dropbox app is not running, so nothing gets uploaded. Open Dropbox and sign in.");
  EXPECT_NE(page.text(".setup").find("Use OneDrive, Google Drive or iCloud Drive instead?"), std::string::npos);
  EXPECT_EQ(page.faults(), json::array());
}

}  // namespace
}  // namespace qv::test
