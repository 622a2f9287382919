// A backup kept on a network share whose mount went away, leaving its empty mount-point folder on
// the computer's own disk: "Back up now" fails with the sentence for a place that can't be reached,
// nothing is written in that folder, and no good run is recorded. The share is a small real file
// system bind-mounted at its folder, as the system mounts a share, with the mount table the fake
// "/sbin/mount" prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/engine/small_mount.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"
#include "fakes/setup/setup_page.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

// Writes a fake system program under the world's system root.
void fake_program(const PageWorld& world, const std::string& mac_path, const std::string& script) {
  const fs::path path = fs::path(world.env().at("QV_SYSTEM_ROOT")) / mac_path.substr(1);
  test::write_test_file(path, "#!/bin/sh\n" + script);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

size_t good_runs(const PageWorld& world) {
  size_t good = 0;
  for (const auto& run : ordered_json::parse(test::read_test_file(world.data_dir() / "history.json")))
    good += run["ok"] == true;
  return good;
}

TEST(PageShareGone, BackUpNowNeverWritesIntoTheFolderAShareLeftBehind) {
  PageWorld world;
  const fs::path folder = world.data_dir().parent_path();
  const fs::path share = world.drive().parent_path() / "Backups", nas_disk = folder / "nas disk";
  test::SmallMount nas(nas_disk, "700m");  // room for the 512 MiB a backup keeps free
  if (!nas.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  ASSERT_TRUE(nas.plug_in_at(share));
  const fs::path table = folder / "mount-table.txt";
  test::write_test_file(table, "//guest@nas/Backups on " + share.string() + " (smbfs, nodev, nosuid, mounted by guest)\n");
  fake_program(world, "/sbin/mount", "cat '" + table.string() + "'\n");
  fake_program(world, "/usr/bin/security", "exit 0\n");  // a login is kept
  fake_program(world, "/usr/bin/osascript", "cat > /dev/null; echo 'execution error: Server not found (-36)' >&2; "
                                            "echo x >> '" + (folder / "mounts-tried").string() + "'; exit 1\n");
  test::write_test_file(world.data_dir() / "network-folders.json",
                        ordered_json{{"shares", {{share.string(), {"nas", "Backups"}}}}}.dump(2));
  test::write_test_file(world.documents() / "letter.txt", "Dear Ann\n");
  world.write_settings({{"freq", "manual"},
                        {"dest", {{"root", share.string()}, {"kind", "network"}, {"label", "Backups on nas"},
                                  {"folder", PageWorld::kBackupFolder}}}});
  test::AppUnderTest app(world.env());
  PageDriver page(app);

  test::run_backup_from_home(page);
  EXPECT_EQ(test::read_test_file(nas_disk / PageWorld::kBackupFolder / "Documents" / "letter.txt"), "Dear Ann\n");
  EXPECT_EQ(good_runs(world), 1u);

  // The share goes away; its folder stays, empty, and the system lists the share no more.
  ASSERT_TRUE(nas.unplug_from(share));
  test::write_test_file(table, "");
  ASSERT_TRUE(fs::is_directory(share));
  page.click("Back up now", "#hdract");
  page.wait_for("S.ov.last && !S.ov.last.ok && !jobRunning()");
  EXPECT_EQ(page.js("return (await QvShell.invoke('job_status')).job.error"),
            "Backups on nas can't be reached. Check that the NAS or PC is turned on and on the same network as this "
            "PC. Then click Back up now.");
  EXPECT_NE(page.text("#hero").find("Backups on nas can't be reached"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(share));
  EXPECT_EQ(good_runs(world), 1u);
  EXPECT_TRUE(fs::exists(folder / "mounts-tried"));  // it was mounted again, and that failed

  EXPECT_EQ(page.faults(), ordered_json::array());
  EXPECT_EQ(app.close(), 0);
}

}  // namespace
}  // namespace qv
