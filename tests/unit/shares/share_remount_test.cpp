#include <gtest/gtest.h>

#include "engine/backup_folder/destination_online.h"
#include "fakes/shares/fake_share_network.h"
#include "mac/network_shares.h"
#include "engine/place/share_remount.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOsascript = "/usr/bin/osascript";
constexpr const char* kSecurity = "/usr/bin/security";

class ShareRemount : public ::testing::Test {
 protected:
  void SetUp() override { install_share_remount(); }
  void TearDown() override { set_known_share_access({}); }

  // Connects the share once, so that it is remembered, then takes it away as a restart would.
  fs::path remembered_then_gone() {
    fs::path mount_path = net_.serve_share("nas", "Backups", "Backups");
    EXPECT_TRUE(connect_share("smb://nas/Backups/Quorvale", "", "", false).ok);
    net_.unmount("Backups");
    fs::remove_all(mount_path);
    return mount_path / "Quorvale";
  }

  test::FakeShareNetwork net_;
};

TEST_F(ShareRemount, ARememberedShareIsMountedAgainWithTheKeychainsLogin) {
  fs::path root = remembered_then_gone();
  // The mount brings back the share with the backup folder it holds.
  net_.serve_share("nas", "Backups", "Backups", "Quorvale");
  EXPECT_TRUE(dest_space(Dest{root.string(), "network", "NAS", ""}).has_value());

  auto mounts = net_.system.calls(kOsascript);
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].stdin_text, R"(mount volume "smb://nas/Backups")");
  EXPECT_FALSE(mount_attempt_waiting(root.parent_path().string()));
}

TEST_F(ShareRemount, AFailedShareIsTriedOnlyOnceInItsWaitingWindow) {
  fs::path root = remembered_then_gone();
  net_.refuse_mount("execution error: Server not found (-36)");

  EXPECT_FALSE(dest_space(Dest{root.string(), "network", "NAS", ""}).has_value());
  EXPECT_FALSE(dest_space(Dest{root.string(), "network", "NAS", ""}).has_value());
  EXPECT_FALSE(destination_online(root.string()));

  EXPECT_EQ(net_.system.calls(kSecurity).size(), 1u);
  EXPECT_EQ(net_.system.calls(kOsascript).size(), 2u);  // the first connection and one re-mount
  EXPECT_TRUE(mount_attempt_waiting(root.parent_path().string()));
}

// A share that went away and left its empty folder behind is not there: the folder is on the
// computer's own disk. It is mounted again, and is there again only where it was remembered.
TEST(ShareLeftItsFolder, TheFolderIsNotTheShareUntilTheShareIsMountedThereAgain) {
  struct Case {
    const char* what;
    const char* mounted_again_at;  // nullptr: the mount fails
    bool there;
  };
  for (const Case& c : {Case{"mounted again where it was", "Backups", true},
                        Case{"the mount fails", nullptr, false},
                        Case{"mounted again beside the folder left behind", "Backups-1", false}}) {
    SCOPED_TRACE(c.what);
    test::FakeShareNetwork net;
    install_share_remount();
    const fs::path mount_path = net.serve_share("nas", "Backups", "Backups");
    ASSERT_TRUE(connect_share("smb://nas/Backups", "", "", false).ok);
    const Dest dest{mount_path.string(), "network", "Backups on nas", ""};
    EXPECT_TRUE(dest_space(dest).has_value());

    net.unmount("Backups");
    ASSERT_TRUE(fs::is_directory(mount_path));
    if (c.mounted_again_at) net.serve_share("nas", "Backups", c.mounted_again_at);
    else net.refuse_mount("execution error: Server not found (-36)");

    EXPECT_EQ(dest_space(dest).has_value(), c.there);
    EXPECT_EQ(net.system.calls(kOsascript).size(), 2u);  // the connection and one mount again
    set_known_share_access({});
  }
}

}  // namespace
}  // namespace qv
