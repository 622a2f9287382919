#pragma once
// A computer with network shares, for tests: a fake "/sbin/mount" that prints a mount table kept
// in a file, a fake "/usr/bin/osascript" that mounts (adds a line to that table and makes the
// mount folder) or fails with a given error, and a fake "/usr/bin/security". HOME and the
// application data folder point into a fresh temporary folder. The shares are plain folders: a
// folder the mount table lists is a mounted share (MountsFromTable), on a volume apart from the
// computer's own disk (PlainFolderDrives).
//
//   qv::test::FakeShareNetwork net;
//   net.serve_share("nas", "Backups", "Backups");     // the next mount succeeds at volumes()/"Backups"
//   auto reply = qv::connect_share("smb://NAS/Backups", "", "", false);
//   net.system.calls("/usr/bin/osascript").at(0).stdin_text;   // the script
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/shares/mounts_from_table.h"

namespace qv::test {

class FakeShareNetwork {
 public:
  FakeShareNetwork();

  // Where the fake mounts place their folders (stands for "/Volumes").
  std::filesystem::path volumes() const { return folder_ / "Volumes"; }
  std::filesystem::path home() const { return folder_ / "home"; }
  std::filesystem::path app_data() const { return folder_ / "app data"; }

  // Adds one line to the mount table that "/sbin/mount" prints.
  void add_mount_line(std::string_view line);
  // The share is mounted already at volumes()/mount_name.
  std::filesystem::path mount_now(std::string_view server, std::string_view share, std::string_view mount_name);
  // The next run of the script runner mounts the share at volumes()/mount_name and succeeds; the
  // share holds the folder `holding` when one is named.
  std::filesystem::path serve_share(std::string_view server, std::string_view share, std::string_view mount_name,
                                    std::string_view holding = {});
  // The share at volumes()/mount_name goes away and leaves its folder behind: the table no longer
  // lists it.
  void unmount(std::string_view mount_name);
  // The script runner fails with this standard error and exit status.
  void refuse_mount(std::string_view error_text, int exit_code = 1);

  // Every argument that any of the fake programs was given.
  std::vector<std::string> all_recorded_arguments() const;

  FakeSystemRoot system;

 private:
  std::string mount_line(std::string_view server, std::string_view share, std::string_view mount_name) const;

  TempFolder folder_{"qv-shares"};
  ScopedEnv home_env_;
  ScopedEnv app_data_env_;
  std::filesystem::path mount_table_;
  MountsFromTable mounts_{mount_table_};
  PlainFolderDrives plain_folder_drives_;
};

}  // namespace qv::test
