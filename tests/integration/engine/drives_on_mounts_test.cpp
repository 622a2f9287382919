/*
 * Mounts a one-megabyte tmpfs inside a temporary volumes folder and checks what mount_facts and
 * list_drives make of it. The stick is looked at while writable and again after a read-only
 * remount, with diskutil answered by a fake program.
 */
#include <gtest/gtest.h>

#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "mac/drives.h"
#include "mac/mount_facts.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST(DrivesOnMounts, ReadsTheSystemsOwnMountFacts) {
  TempFolder dir("qv-mounts");
  ScopedEnv volumes("QV_VOLUMES_DIR", (dir / "Volumes").string());
  FakeSystemRoot system;
  system.add_program("/usr/sbin/diskutil", "<key>BusProtocol</key><string>USB</string><key>Internal</key><false/>");
  SmallMount stick(dir / "Volumes/My Stick", "1m");
  if (!stick.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  // An ordinary folder beside the mount; the exact list of labels further down fails if it is
  // taken for a drive.
  fs::create_directories(dir / "Volumes/Not a mount");

  auto facts = mount_facts(dir / "Volumes/My Stick");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->mount_point, fs::canonical(dir / "Volumes/My Stick").string());
  EXPECT_EQ(facts->source, "tmpfs");
  EXPECT_TRUE(facts->local);
  EXPECT_FALSE(facts->read_only);

  auto drives = list_drives();
  std::vector<std::string> labels;
  for (const auto& drive : drives) labels.push_back(drive.label + ":" + drive.kind);
  EXPECT_EQ(labels, (std::vector<std::string>{"Macintosh HD:fixed", "My Stick:removable"}));
  // The "1m" mount is 1024 * 1024 = 1048576 bytes.
  EXPECT_EQ(drives[1].total, 1024u * 1024u);
  EXPECT_EQ(system.calls("/usr/sbin/diskutil").at(0).args, (std::vector<std::string>{"info", "-plist", "tmpfs"}));

  ASSERT_TRUE(stick.remount_read_only());
  EXPECT_TRUE(mount_facts(dir / "Volumes/My Stick")->read_only);
  // Once read-only, the stick is no longer offered, so the count falls from 2 to 1.
  EXPECT_EQ(list_drives().size(), 1u);
}

}  // namespace
}  // namespace qv::test
