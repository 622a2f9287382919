#include <gtest/gtest.h>

#include "fakes/app/command_harness.h"
#include "fakes/shares/fake_share_network.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

TEST(ShareCommands, ConnectShareAnswersTheReplyAndRefusesIllTypedArguments) {
  test::FakeShareNetwork net;
  auto mount_path = net.mount_now("nas", "Backups", "Backups");
  test::CommandHarness commands;

  auto reply = commands.call("connect_share",
                             {{"path", "smb://nas/Backups"}, {"user", ""}, {"password", ""}, {"remember", false}});
  ASSERT_TRUE(reply.ok) << reply.refusal();
  EXPECT_EQ(reply.value, (ojson{{"ok", true},
                                {"status", "ok"},
                                {"message", "Connected to nas."},
                                {"path", mount_path.string()},
                                {"label", "Backups on nas"}}));

  auto refused = commands.call("connect_share", {{"path", "smb://nas/Backups"}, {"user", ""}, {"password", ""}});
  EXPECT_EQ(refused.refusal(), "invalid args `remember` for command `connect_share`: missing value");
  EXPECT_EQ(net.system.calls("/sbin/mount").size(), 1u);
}

TEST(ShareCommands, CloudFoldersAnswersTheList) {
  test::FakeShareNetwork net;
  net.system.add_program("/bin/ps", "COMM\nDropbox\n");
  std::filesystem::create_directories(net.home() / "Dropbox");
  test::CommandHarness commands;

  auto reply = commands.call("cloud_folders");
  ASSERT_TRUE(reply.ok) << reply.refusal();
  ASSERT_EQ(reply.value.size(), 1u);
  EXPECT_EQ(reply.value[0]["provider"], "dropbox");
  EXPECT_EQ(reply.value[0]["path"], (net.home() / "Dropbox").string());
  EXPECT_EQ(reply.value[0]["running"], true);
}

}  // namespace
}  // namespace qv
