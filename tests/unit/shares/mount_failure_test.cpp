#include <gtest/gtest.h>

#include "mac/network_shares.h"

namespace qv {
namespace {

struct MountErrorCase {
  const char* error;
  const char* status;
};

TEST(MountFailure, EachErrorTextFindsItsClass) {
  const MountErrorCase cases[] = {
      {"-:0:45: execution error: User canceled. (-128)", "need_login"},
      {"User canceled. (-128) Wrong password", "need_login"},
      {"execution error: An error of type -5014 has occurred. (-5014)", "wrong_login"},
      {"error -5016", "wrong_login"},
      {"error -5023", "wrong_login"},
      {"The user name or PASSWORD is not correct.", "wrong_login"},
      {"execution error: File some object wasn't found. (-43)", "no_share"},
      {"The share does not exist on the server (-36)", "no_share"},
      {"I/O error (-36)", "not_found"},
      {"timed out (-1712)", "not_found"},
      {"", "not_found"},
      {"No such file or directory (os error 2)", "not_found"},
  };
  ShareAddress address{"NAS", "Backups", {"Photos"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ShareReply reply = mount_failure_reply(c.error, address);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.path, "smb://NAS/Backups");
    EXPECT_EQ(reply.label, "");
  }
}

TEST(MountFailure, SentencesNameTheServerOrTheShare) {
  ShareAddress address{"NAS", "Backups", {}};
  EXPECT_EQ(mount_failure_reply("(-128)", address).message,
            "NAS wants a user name and password. Type the ones for the NAS or computer, or try again and type them "
            "in the window the Mac shows.");
  EXPECT_EQ(mount_failure_reply("(-5014)", address).message,
            "That user name or password did not work for NAS. Check them and try again.");
  EXPECT_EQ(mount_failure_reply("(-43)", address).message,
            "Found NAS, but it has no shared folder called \"Backups\". Check the name of the shared folder.");
  EXPECT_EQ(mount_failure_reply("timed out (-1712)", address).message,
            "Could not find smb://NAS/Backups. Check the name of the NAS or computer and of the shared folder, and "
            "that it is turned on and on the same network as this Mac.");
}

TEST(ShareReplyJson, KeysInTheirOrder) {
  ShareReply reply{true, "ok", "Connected to NAS.", "/Volumes/Backups/Photos", "Photos on NAS"};
  EXPECT_EQ(share_reply_json(reply).dump(),
            R"({"ok":true,"status":"ok","message":"Connected to NAS.","path":"/Volumes/Backups/Photos",)"
            R"("label":"Photos on NAS"})");
}

}  // namespace
}  // namespace qv
