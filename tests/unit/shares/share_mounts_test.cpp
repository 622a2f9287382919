/*
 * Checks how match_share_mount finds where a network share is mounted from text in the form the
 * mount command prints. One test feeds it single lines with a wanted server and share, the other a
 * whole table of lines. The result is an optional path, empty when no line fits.
 */
#include <gtest/gtest.h>

#include "mac/share_mounts.h"

namespace qv {
namespace {

struct MountLineCase {
  const char* line;
  // The server and share are what the caller asks for, so they may differ from the line in case,
  // domain suffix or percent-encoding.
  const char* server;
  const char* share;
  const char* mount_path;  // nullptr: not matched
};

TEST(ShareMounts, MatchesOnlyTheSameServerAndShare) {
  const MountLineCase cases[] = {
      {"//anna@nas.fritz.box/My%20Files on /Volumes/My Files (smbfs, nodev, nosuid, mounted by anna)", "NAS",
       "my files", "/Volumes/My Files"},
      {"//NAS/Backups on /Volumes/Backups (smbfs, nodev, nosuid)", "nas", "backups", "/Volumes/Backups"},
      {"//nas/Backups on /Volumes/Backups-1 (smbfs)", "nas.local", "Backups", "/Volumes/Backups-1"},
      {"//nas/Backups on /Volumes/Old (2019) Backups (smbfs)", "nas", "Backups", "/Volumes/Old (2019) Backups"},
      {"//nas/Backups on /Volumes/Backups", "nas", "Backups", "/Volumes/Backups"},
      {"//GUEST:@nas/Backups on /Volumes/Backups (smbfs)", "nas", "Backups", "/Volumes/Backups"},
      {"//192.168.1.20/Backups on /Volumes/Backups (smbfs)", "192.168.1.20", "Backups", "/Volumes/Backups"},
      // Another machine whose name starts with the same letters.
      {"//nas2/Backups on /Volumes/Backups (smbfs)", "nas", "Backups", nullptr},
      {"//nas/Backups on /Volumes/Backups (smbfs)", "nas2", "Backups", nullptr},
      {"//nasty.local/Backups on /Volumes/Backups (smbfs)", "nas", "Backups", nullptr},
      {"//192.168.1.200/Backups on /Volumes/Backups (smbfs)", "192.168.1.20", "Backups", nullptr},
      {"//192.168.1.20/Backups on /Volumes/Backups (smbfs)", "192.168.1", "Backups", nullptr},
      {"//nas/Backups2 on /Volumes/Backups2 (smbfs)", "nas", "Backups", nullptr},
      {"//nas/Backups/Photos on /Volumes/Photos (smbfs)", "nas", "Backups", nullptr},
      {"/dev/disk3s1 on /Volumes/Backups (apfs, local)", "nas", "Backups", nullptr},
      {"//nas/Backups at /Volumes/Backups (smbfs)", "nas", "Backups", nullptr},
      {"//nasBackups on /Volumes/Backups (smbfs)", "nas", "Backups", nullptr},
      {" //nas/Backups on /Volumes/Backups (smbfs)", "nas", "Backups", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto found = match_share_mount(c.line, c.server, c.share);
    if (c.mount_path) {
      // Stops the test here, since reading an empty optional below would be undefined.
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, c.mount_path);
    } else {
      // The streamed value is read only when the check fails, which is when a path exists.
      EXPECT_FALSE(found.has_value()) << *found;
    }
  }
}

TEST(ShareMounts, TakesTheFirstMatchingLineOfTheTable) {
  const char* table =
      "/dev/disk1s1 on / (apfs, local, journaled)\n"
      "//nas2/Backups on /Volumes/Backups (smbfs)\n"
      "//nas/Backups on /Volumes/Backups-1 (smbfs)\r\n"
      "//nas/Backups on /Volumes/Backups-2 (smbfs)\n";
  // The nas2 line is passed over, Backups-1 wins over Backups-2, and its carriage return must not
  // end up in the path.
  EXPECT_EQ(match_share_mount(table, "NAS", "Backups"), "/Volumes/Backups-1");
  EXPECT_FALSE(match_share_mount("", "nas", "Backups").has_value());
}

}  // namespace
}  // namespace qv
