#include <gtest/gtest.h>

#include <map>

#include "app/history.h"
#include "app/settings.h"
#include "engine/backup_folder/name.h"
#include "engine/backup_folder/destination.h"
#include "commands/destination_commands.h"
#include "engine/backup_folder/destination_online.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/app/test_home.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/shares/mounts_from_table.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class Destination : public ::testing::Test {
 protected:
  void TearDown() override { set_known_share_access({}); }
  std::optional<Dest> stored() { return load_settings().dest; }

  TestHome home_;
  TempFolder dir_{"qv-dest"};
  test::PlainFolderDrives drives_;
  fs::path drive_ = dir_ / "Volumes/Passport";
  SharedJob job_ = new_app_state().job;
};

TEST_F(Destination, NewDriveGetsTodaysFolder) {
  fs::create_directories(drive_);
  ActionReply reply = set_destination(drive_.string(), "removable", "Passport", "  ");
  fs::path folder = drive_ / default_backup_folder_name();
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.status, "created");
  EXPECT_EQ(reply.message, "Your backups go in " + folder.string() + ".");
  EXPECT_EQ(reply.folder, folder.string());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(folder / ".quorvale-write-test"));
  EXPECT_EQ(stored(), (Dest{drive_.string(), "removable", "Passport", default_backup_folder_name()}));
}

// Backups from before folders were marked, each holding its dated sets of older copies: nothing
// tells whose they are, so a blank name passes over them, and one is continued when its name is typed.
TEST_F(Destination, AnEarlierBackupIsContinuedOnlyByItsName) {
  write_test_file(drive_ / "Quorvale Backup 01-02-2025/Older copies/2025-01-02 10.00 AM/a.txt", "a");
  write_test_file(drive_ / "quorvale backup old/Older copies/2024-01-02 10.00 AM/b.txt", "b");
  fs::create_directories(drive_ / "Quorvale Backup link target");
  fs::create_symlink(drive_ / "Quorvale Backup link target", drive_ / "Quorvale Backup zz link");
  set_mtime_ms(drive_ / "Quorvale Backup 01-02-2025", 1700000000000);
  const ActionReply blank = set_destination(drive_.string(), "removable", "Passport", "");
  EXPECT_EQ(blank.status, "created");
  EXPECT_EQ(stored()->folder, default_backup_folder_name());
  const ActionReply typed = set_destination(drive_.string(), "removable", "Passport", "Quorvale Backup 01-02-2025");
  EXPECT_EQ(typed.status, "found");
  EXPECT_EQ(typed.message, (drive_ / "Quorvale Backup 01-02-2025").string() + " is already there. New backups add to it.");
  EXPECT_EQ(stored()->folder, "Quorvale Backup 01-02-2025");
}

TEST_F(Destination, RefusalsLeaveTheSettingsAlone) {
  fs::create_directories(drive_);
  EXPECT_EQ(write_action_reply(set_destination("/", "fixed", "Macintosh HD", "")).dump(),
            "{\"ok\":false,\"status\":\"error\",\"message\":\"Pick a drive other than this Mac's own drive. A backup "
            "on the same drive is lost when that drive fails.\",\"folder\":\"\"}");
  EXPECT_EQ(set_destination((dir_ / "gone").string(), "removable", "Stick", "").message,
            "Stick can't be reached. Check that it is plugged in or connected.");
  EXPECT_EQ(set_destination(drive_.string(), "removable", "Passport", "???").message, folder_name_refusal("???"));
  // The home folder, and a folder the backup covers, never hold the backup.
  fs::create_directories(home_.home() / "Documents");
  fs::path home = home_.home();
  EXPECT_TRUE(set_destination(home.parent_path().string(), "folder", "Users", home.filename().string()).message
                  .starts_with("The backup can't go in " + home.string() + ": "));
  ActionReply in_documents = set_destination(home.string(), "folder", "Home", "Documents");
  EXPECT_FALSE(in_documents.ok);
  EXPECT_EQ(in_documents.message, "The backup can't go in " + (home / "Documents").string() +
                                      ": that folder holds files that the backup copies. Pick another drive or "
                                      "folder name.");
  EXPECT_EQ(stored(), std::nullopt);
  // A new folder inside the home folder is a place like any other.
  EXPECT_TRUE(set_destination(home.string(), "folder", "Home", "Backups").ok);
}

// The backup moves every file of its folder that it did not copy itself into the older copies, so
// a folder of the user's own files is never taken over; one that a backup made is found again. Its
// path or name alone proves nothing, whatever record names it: another drive may be mounted in its place.
TEST_F(Destination, AFolderOfOtherFilesIsNeverTakenOver) {
  write_test_file(drive_ / "Photos/img.jpg", "the only copy");
  ActionReply refused = set_destination(drive_.string(), "removable", "Passport", "Photos");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "There is already a folder called " + (drive_ / "Photos").string() +
                                 " there with other files in it. Pick another name, so that the backup never "
                                 "moves files that are not its own.");
  EXPECT_EQ(stored(), std::nullopt);

  write_test_file(drive_ / "Mine/Older copies/2026-01-01 01.00 AM/a.txt", "a");
  write_test_file(drive_ / "quorvale backup 2024/a.txt", "a");
  write_test_file(drive_ / "Family/Phones/Ann/IMG_1.JPG", "the user's own phone folder");
  write_test_file(drive_ / "Kept/b.txt", "b");
  write_recent((drive_ / "Kept").string(), {});  // the last backup's record names it
  write_test_file(drive_ / "Later/c.txt", "c");
  Settings settings;
  settings.dest = Dest{drive_.string(), "removable", "Passport", "Later"};  // the settings name it
  ASSERT_EQ(write_settings(settings), std::nullopt);
  const std::pair<const char*, bool> cases[] = {
      {"Later", false}, {"Kept", false}, {"Family", false}, {"Mine", true}, {"quorvale backup 2024", false}};
  for (const auto& [name, found] : cases)
    EXPECT_EQ(set_destination(drive_.string(), "removable", "Passport", name).status, found ? "found" : "error")
        << name;
}

// With the name left blank, a drive that holds a backup folder of ours goes back to it, also when
// it was renamed by hand and another folder named like a backup folder is newer.
TEST_F(Destination, ABlankNameGoesBackToOurBackupFolderWhateverItsName) {
  fs::create_directories(drive_);
  ASSERT_EQ(set_destination(drive_.string(), "removable", "Passport", "Ours").status, "created");
  write_test_file(drive_ / "Ours/Documents/a.txt", "a");
  fs::rename(drive_ / "Ours", drive_ / "Renamed by hand");
  write_test_file(drive_ / "Quorvale Backup 01-02-2027/b.txt", "someone else's");
  set_mtime_ms(drive_ / "Quorvale Backup 01-02-2027", 4102444800000);
  fs::create_directories(dir_ / "Elsewhere");
  ASSERT_TRUE(set_destination((dir_ / "Elsewhere").string(), "folder", "Elsewhere", "").ok);

  const ActionReply back = set_destination(drive_.string(), "removable", "Passport", " ");
  EXPECT_EQ(back.status, "found");
  EXPECT_EQ(back.folder, (drive_ / "Renamed by hand").string());
  EXPECT_EQ(stored()->folder, "Renamed by hand");
}

TEST_F(Destination, UnwritableDriveIsRefused) {
  SmallMount small(drive_, "1m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  fs::create_directories(drive_ / "Backup");
  ASSERT_TRUE(small.remount_read_only());
  ActionReply reply = set_destination(drive_.string(), "removable", "Passport", "Backup");
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.message.starts_with("Can't save files in " + (drive_ / "Backup").string() + ": ")) << reply.message;
  EXPECT_NE(reply.message.find("(os error 30)"), std::string::npos);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(Destination, RenameBackupFolder) {
  EXPECT_EQ(rename_backup_folder("New", job_).message, "Pick where to keep the backup first.");
  fs::create_directories(drive_ / "Taken");
  ASSERT_TRUE(set_destination(drive_.string(), "removable", "Passport", "Old Name").ok);
  write_test_file(drive_ / "Old Name/a.txt", "a");
  write_recent((drive_ / "Old Name").string(), {"a.txt"});
  const Recent last_backup = load_recent();
  job_->value.folder = (drive_ / "Old Name").string();  // the last job's result note tells of this folder

  ActionReply same = rename_backup_folder("Old Name.", job_);
  EXPECT_EQ(write_action_reply(same).dump(), "{\"ok\":true,\"status\":\"found\",\"message\":\"\",\"folder\":\"" +
                                                 (drive_ / "Old Name").string() + "\"}");
  EXPECT_EQ(rename_backup_folder("Taken", job_).message,
            "There is already a folder called " + (drive_ / "Taken").string() + " there. Pick another name.");
  EXPECT_EQ(rename_backup_folder("a/b?", job_).status, "renamed");
  EXPECT_EQ(read_test_file(drive_ / "ab/a.txt"), "a");
  EXPECT_EQ(stored()->folder, "ab");
  // What the last backup copied is still the renamed folder's.
  EXPECT_EQ(load_recent().dir, (drive_ / "ab").string());
  EXPECT_EQ(load_recent().when, last_backup.when);
  EXPECT_EQ(load_recent().copied, last_backup.copied);
  EXPECT_EQ(job_->value.folder, (drive_ / "ab").string());

  fs::rename(drive_, dir_ / "unplugged");
  EXPECT_EQ(rename_backup_folder("Other", job_).message,
            "Passport is not plugged in. To rename the backup folder, the drive has to be plugged in.");
}

// Other capitals pass only when they name the backup folder itself (a volume that ignores case);
// where case counts they name another folder, which must never become the backup folder.
TEST_F(Destination, RenameToOtherCapitalsOfAnotherFolderIsRefused) {
  fs::create_directories(drive_);
  ASSERT_TRUE(set_destination(drive_.string(), "removable", "Passport", "Photos").ok);
  fs::remove_all(drive_ / "Photos");
  write_test_file(drive_ / "PHOTOS/img.jpg", "the only copy");
  EXPECT_EQ(rename_backup_folder("PHOTOS", job_).message,
            "There is already a folder called " + (drive_ / "PHOTOS").string() + " there. Pick another name.");
  EXPECT_EQ(stored()->folder, "Photos");
}

TEST_F(Destination, BackupFolderPathAndUnreachableTexts) {
  TempFolder guest_home;
  ScopedEnv home("HOME", (guest_home / "guest").string());
  EXPECT_EQ(backup_folder_path(Dest{"/Volumes/B", "removable", "B", ""}), fs::path("/Volumes/B/guest's Backup"));
  EXPECT_EQ(backup_folder_path(Dest{"/Volumes/B", "removable", "B", "Mine"}), fs::path("/Volumes/B/Mine"));
  EXPECT_EQ(dest_unreachable_text(Dest{"", "cloud", "Dropbox", ""}),
            "The Dropbox folder is not on this PC any more. Check that the Dropbox app is installed and signed in.");
  EXPECT_EQ(dest_unreachable_text(Dest{"", "fixed", "Backup Drive", ""}), "Backup Drive is not plugged in.");
  // A drive is plugged in before the click; the other kinds' sentences already name what to check.
  EXPECT_EQ(dest_unreachable_then_click(Dest{"", "removable", "Stick", ""}, "Back up this phone now again"),
            "Stick is not plugged in. Plug it in and click Back up this phone now again.");
  EXPECT_EQ(dest_unreachable_then_click(Dest{"", "network", "NAS", ""}, "Back up now"),
            "NAS can't be reached. Check that the NAS or PC is turned on and on the same network as this PC. Then click "
            "Back up now.");
}

TEST_F(Destination, ShareWithoutKeychainLoginIsNotRetriedForTwoMinutes) {
  FakeSystemRoot system;
  system.add_program("/usr/bin/security", "", 44);
  std::map<std::string, int64_t> failed;  // mount path -> seconds since the failure
  int mounts = 0;
  KnownShareAccess access;
  fs::path share = dir_ / "Volumes/Photos";
  access.load_known_shares = [&] {
    return std::map<std::string, std::pair<std::string, std::string>>{{share.string(), {"nas.local", "Photos"}}};
  };
  access.seconds_since_failed_mount = [&](const std::string& path) -> std::optional<int64_t> {
    auto found = failed.find(path);
    return found == failed.end() ? std::nullopt : std::optional(found->second);
  };
  access.note_mount_attempt = [&](const std::string& path, bool fail) {
    if (fail) failed[path] = 0;
    else failed.erase(path);
  };
  access.mount_share = [&](const std::string&, const std::string&, int) -> std::optional<std::string> {
    ++mounts;
    return std::nullopt;
  };
  set_known_share_access(access);

  std::string root = (share / "Backups").string();
  EXPECT_EQ(dest_space(Dest{root, "network", "NAS", ""}), std::nullopt);
  EXPECT_EQ(dest_space(Dest{root, "network", "NAS", ""}), std::nullopt);
  auto calls = system.calls("/usr/bin/security");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"find-internet-password", "-s", "nas.local", "-r", "smb "}));
  EXPECT_EQ(mounts, 0);

  // Two minutes later, with a login kept, the share is mounted again.
  failed[share.string()] = 120;
  system.add_program("/usr/bin/security", "", 0);
  const fs::path table = dir_ / "mount-table.txt";
  system.add_script("/sbin/mount", "cat '" + table.string() + "'");
  MountsFromTable table_mounts(table);
  access.mount_share = [&](const std::string& server, const std::string& name, int limit) -> std::optional<std::string> {
    EXPECT_EQ(server, "nas.local");
    EXPECT_EQ(name, "Photos");
    EXPECT_EQ(limit, 20);
    fs::create_directories(root);
    write_test_file(table, "//guest@nas.local/Photos on " + share.string() + " (smbfs, nodev, nosuid)\n");
    return std::nullopt;
  };
  set_known_share_access(access);
  EXPECT_TRUE(dest_space(Dest{root, "network", "NAS", ""}));
  EXPECT_TRUE(failed.empty());
  // A root outside every remembered share is left to the caller's own checks.
  EXPECT_TRUE(destination_online((dir_ / "elsewhere").string()));
}

}  // namespace
}  // namespace qv::test
