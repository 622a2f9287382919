#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/json_record.h"
#include "fakes/shares/fake_share_network.h"
#include "mac/network_shares.h"

namespace qv {
namespace {

using test::FakeShareNetwork;
using test::read_test_file;

constexpr const char* kOsascript = "/usr/bin/osascript";
constexpr const char* kSecurity = "/usr/bin/security";

TEST(ConnectShare, UsesAShareThatIsMountedAlready) {
  FakeShareNetwork net;
  auto mounted = net.mount_now("nas.fritz.box", "My Files", "My Files");

  ShareReply reply = connect_share("smb://NAS/my files", "", "", false);

  EXPECT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.status, "ok");
  EXPECT_EQ(reply.message, "Connected to NAS.");
  EXPECT_EQ(reply.path, mounted.string());
  EXPECT_EQ(reply.label, "my files on NAS");
  EXPECT_TRUE(net.system.calls(kOsascript).empty());
  EXPECT_EQ(load_known_shares().shares.at(mounted.string()), (KnownShare{"NAS", "my files"}));
}

TEST(ConnectShare, MountsWithTheLoginOnStandardInputAndRemembersIt) {
  FakeShareNetwork net;
  auto mount_path = net.serve_share("NAS", "Backups", "Backups");
  const std::string password = R"(s3cr"et\pw)";

  ShareReply reply = connect_share(R"(\\NAS\Backups\Photos)", "  anna ", password, true);

  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.path, (mount_path / "Photos").string());
  EXPECT_EQ(reply.label, "Photos on NAS");
  EXPECT_TRUE(std::filesystem::is_directory(mount_path / "Photos"));
  EXPECT_FALSE(std::filesystem::exists(mount_path / "Photos" / ".quorvale-write-test"));

  auto mounts = net.system.calls(kOsascript);
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].args, std::vector<std::string>{"-"});
  EXPECT_EQ(mounts[0].stdin_text,
            R"(mount volume "smb://NAS/Backups" as user name "anna" with password "s3cr\"et\\pw")");

  auto keychain = net.system.calls(kSecurity);
  ASSERT_EQ(keychain.size(), 1u);
  EXPECT_EQ(keychain[0].args, std::vector<std::string>{"-i"});
  EXPECT_EQ(keychain[0].stdin_text,
            "add-internet-password -U -a \"anna\" -s \"NAS\" -r \"smb \" -l \"NAS\" -w \"s3cr\\\"et\\\\pw\"\n");

  for (const std::string& argument : net.all_recorded_arguments()) {
    EXPECT_EQ(argument.find("s3cr"), std::string::npos) << argument;
  }
  std::string record = read_test_file(net.app_data() / "network-folders.json");
  EXPECT_EQ(record, "{\n  \"shares\": {\n    \"" + mount_path.string() +
                        "\": [\n      \"NAS\",\n      \"Backups\"\n    ]\n  }\n}");
  EXPECT_EQ(record.find("s3cr"), std::string::npos);
}

TEST(ConnectShare, KeepsNoLoginUnlessAskedWithAUserName) {
  struct LoginCase {
    const char* user;
    bool remember;
    const char* script;
  };
  const LoginCase cases[] = {
      {"anna", false, R"(mount volume "smb://NAS/Backups" as user name "anna" with password "pw")"},
      {"   ", true, R"(mount volume "smb://NAS/Backups")"},
      {"", true, R"(mount volume "smb://NAS/Backups")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    FakeShareNetwork net;
    net.serve_share("NAS", "Backups", "Backups");
    EXPECT_TRUE(connect_share("smb://NAS/Backups", c.user, "pw", c.remember).ok);
    EXPECT_EQ(net.system.calls(kOsascript).at(0).stdin_text, c.script);
    EXPECT_TRUE(net.system.calls(kSecurity).empty());
    EXPECT_EQ(load_known_shares().shares.size(), 1u);
  }
}

// A login the Keychain's command line cannot carry is not silently dropped after connecting: the
// user hears why before anything is mounted; without "remember" it is used as typed.
TEST(ConnectShare, ALoginTheKeychainCannotKeepIsRefusedWhenItShouldBeRemembered) {
  struct LoginCase {
    std::string user;
    std::string password;
    bool remember;
    bool refused;
  };
  const LoginCase cases[] = {
      {"anna", "pass\nword", true, true},
      {"anna", "pass\rword", true, true},
      {"anna", std::string("pass\0word", 9), true, true},
      {"an\nna", "password", true, true},
      {"anna", "pass\nword", false, false},
      {"  ", "pass\nword", true, false},  // no user name: no login is kept anyway
      {"anna", "pass\tword", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.user + "|" + c.password));
    FakeShareNetwork net;
    net.serve_share("NAS", "Backups", "Backups");
    ShareReply reply = connect_share("smb://NAS/Backups", c.user, c.password, c.remember);
    if (!c.refused) {
      EXPECT_TRUE(reply.ok) << reply.message;
      continue;
    }
    EXPECT_EQ(share_reply_json(reply),
              (ojson{{"ok", false},
                     {"status", "error"},
                     {"message",
                      "This login can't be kept in the Keychain, because the user name or password holds a line break "
                      "or another hidden character: type it again, or take the tick off Remember this login."},
                     {"path", "smb://NAS/Backups"},
                     {"label", ""}}));
    EXPECT_TRUE(net.system.calls(kOsascript).empty());
    EXPECT_TRUE(net.system.calls(kSecurity).empty());
    EXPECT_FALSE(std::filesystem::exists(net.app_data() / "network-folders.json"));
  }
}

TEST(ConnectShare, EachMountErrorAnswersItsClassAndStoresNothing) {
  const std::pair<std::string, const char*> cases[] = {
      {"execution error: User canceled. (-128)", "need_login"},
      {"execution error: The password is wrong. (-128)", "need_login"},
      {"execution error: An error of type -5014 has occurred. (-5014)", "wrong_login"},
      {"Wrong PASSWORD for this server", "wrong_login"},
      {"execution error: File wasn't found. (-43)", "no_share"},
      {"execution error: The server is not there. (-36)", "not_found"},
      {"\xff\xfe (-128)", "not_found"},  // not UTF-8: read as no text at all
  };
  for (const auto& [error, status] : cases) {
    SCOPED_TRACE(error);
    FakeShareNetwork net;
    net.refuse_mount(error);
    ShareReply reply = connect_share("smb://NAS/Backups", "anna", "hunter2-secret", true);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(share_reply_json(reply).dump().find("hunter2"), std::string::npos);
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.path, "smb://NAS/Backups");
    EXPECT_EQ(reply.label, "");
    EXPECT_TRUE(net.system.calls(kSecurity).empty());
    EXPECT_FALSE(std::filesystem::exists(net.app_data() / "network-folders.json"));
  }
}

TEST(ConnectShare, RefusesBadAddressesWithTheTextAsTyped) {
  FakeShareNetwork net;
  for (const char* typed :
       {"NAS", R"(\\NAS)", "/Volumes/Backups", R"(\\NAS\..\x)", "  ", "ann@\x01nas/Backups", "a@\t./b"}) {
    ShareReply reply = connect_share(typed, "", "", false);
    EXPECT_EQ(share_reply_json(reply), (ojson{{"ok", false},
                                             {"status", "bad_address"},
                                             {"message",
                                              "Type the address like smb://NAS/Backups: the name of the NAS or "
                                              "computer, a slash, then the shared folder."},
                                             {"path", typed},
                                             {"label", ""}}));
  }
  EXPECT_TRUE(net.system.calls("/sbin/mount").empty());
}

TEST(ConnectShare, AMountThatDoesNotShowUpIsAnError) {
  FakeShareNetwork net;
  net.refuse_mount("", 0);
  ShareReply reply = connect_share("smb://NAS/Backups", "", "", false);
  EXPECT_EQ(reply.status, "error");
  EXPECT_EQ(reply.message, "The Mac connected to NAS, but its folder did not show up. Try again.");
  EXPECT_EQ(reply.path, "smb://NAS/Backups");
}

TEST(ConnectShare, AMountLineWithoutItsFolderIsNotTakenForTheShare) {
  FakeShareNetwork net;
  net.add_mount_line("//nas/Backups on " + (net.volumes() / "Backups").string() + " (smbfs)");

  EXPECT_EQ(connect_share("smb://nas/Backups/Photos", "", "", false).status, "no_share");
  EXPECT_EQ(net.system.calls(kOsascript).size(), 1u);

  net.refuse_mount("", 0);
  EXPECT_EQ(connect_share("smb://nas/Backups/Photos", "", "", false).status, "error");
  EXPECT_FALSE(std::filesystem::exists(net.volumes() / "Backups"));
}

TEST(ConnectShare, AFolderThatCannotBeMadeOrWrittenIsReadOnly) {
  FakeShareNetwork net;
  auto mount_path = net.mount_now("nas", "Backups", "Backups");
  test::write_test_file(mount_path / "Photos", "a file, not a folder");

  ShareReply reply = connect_share("smb://nas/Backups/Photos/2024", "", "", false);
  EXPECT_EQ(reply.status, "read_only");
  EXPECT_EQ(reply.message, "Connected to nas, but could not make the folder " + (mount_path / "Photos/2024").string() +
                               " there. Check that this user is allowed to save files on it.");
  EXPECT_EQ(reply.path, (mount_path / "Photos/2024").string());

  // A link at the test file's name is not followed: the file it points to stays as it was.
  auto precious = net.home() / "precious.txt";
  test::write_test_file(precious, "only copy");
  std::filesystem::create_symlink(precious, mount_path / ".quorvale-write-test");
  reply = connect_share("smb://nas/Backups", "", "", false);
  EXPECT_EQ(reply.status, "read_only");
  EXPECT_EQ(reply.message, "Connected to nas, but this user is not allowed to save files in " + mount_path.string() + ".");
  EXPECT_EQ(read_test_file(precious), "only copy");
  EXPECT_FALSE(std::filesystem::exists(net.app_data() / "network-folders.json"));
}

TEST(ConnectShare, ConnectingTwiceKeepsOneEntryAndClearsTheFailureRecord) {
  FakeShareNetwork net;
  auto mount_path = net.mount_now("nas", "Backups", "Backups");
  note_mount_attempt(mount_path.string(), true);
  ASSERT_TRUE(mount_attempt_waiting(mount_path.string()));

  EXPECT_TRUE(connect_share("smb://nas/Backups", "", "", false).ok);
  EXPECT_TRUE(connect_share(R"(\\NAS\Backups\Photos)", "", "", false).ok);

  Known known = load_known_shares();
  ASSERT_EQ(known.shares.size(), 1u);
  EXPECT_EQ(known.shares.at(mount_path.string()), (KnownShare{"NAS", "Backups"}));
  EXPECT_FALSE(mount_attempt_waiting(mount_path.string()));
}

TEST(ConnectShare, ConnectionsAtTheSameTimeKeepEveryEntry) {
  FakeShareNetwork net;
  constexpr int kShares = 6;
  for (int i = 0; i < kShares; ++i) net.mount_now("nas", "Share " + std::to_string(i), "Share " + std::to_string(i));
  std::vector<std::thread> connecting;
  for (int i = 0; i < kShares; ++i) {
    connecting.emplace_back([i] { EXPECT_TRUE(connect_share("smb://nas/Share " + std::to_string(i), "", "", false).ok); });
  }
  for (auto& thread : connecting) thread.join();
  EXPECT_EQ(load_known_shares().shares.size(), size_t(kShares));
}

TEST(MountShare, ATimedOutOrMissingRunnerFailsWithItsText) {
  FakeShareNetwork net;
  net.system.add_script(kOsascript, "sleep 30");
  MountOutcome timed_out = mount_share("nas", "Backups", std::nullopt, std::nullopt, std::chrono::seconds(1));
  EXPECT_FALSE(timed_out.ok);
  EXPECT_EQ(timed_out.error, "timed out (-1712)");
  EXPECT_EQ(mount_failure_reply(timed_out.error, ShareAddress{"nas", "Backups", {}}).status, "not_found");

  net.system.remove_program(kOsascript);
  MountOutcome missing = mount_share("nas", "Backups", std::nullopt, std::nullopt, std::chrono::seconds(5));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, os_error_text(ENOENT));
}

}  // namespace
}  // namespace qv
