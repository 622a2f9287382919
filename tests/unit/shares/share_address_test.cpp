#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mac/share_address.h"

namespace qv {
namespace {

struct AcceptedAddress {
  const char* typed;
  const char* server;
  const char* share;
  std::vector<std::string> folders;
};

TEST(ShareAddress, AcceptsTheWaysPeopleTypeAShare) {
  const AcceptedAddress cases[] = {
      {R"(\\NAS\Backups)", "NAS", "Backups", {}},
      {"smb://NAS/Backups", "NAS", "Backups", {}},
      {"SMB://nas/Backups/", "nas", "Backups", {}},
      {R"("\\NAS\Backups")", "NAS", "Backups", {}},
      {R"(  " \\NAS\Backups " )", "NAS", "Backups", {}},
      {"anna@NAS/Backups", "NAS", "Backups", {}},
      {"smb://anna:secret@NAS/Backups", "NAS", "Backups", {}},
      {R"(\\NAS\Backups\Photos)", "NAS", "Backups", {"Photos"}},
      {"cifs://nas.local/Family Share/ 2024 / Trips", "nas.local", "Family Share", {"2024", "Trips"}},
      {"file://NAS//Backups", "NAS", "Backups", {}},
      {"smb://cifs://NAS/Backups", "NAS", "Backups", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto address = parse_share_address(c.typed);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->server, c.server);
    EXPECT_EQ(address->share, c.share);
    EXPECT_EQ(address->folders, c.folders);
  }
}

TEST(ShareAddress, RefusesWhatNamesNoServerAndShare) {
  for (const char* typed : {"NAS", R"(\\NAS)", "/Volumes/Backups", R"(\\NAS\..\x)", R"(\\NAS\Backups\..)", "", "  ",
                            R"("")", "smb://", "Volumes/x", "ann@/Backups", "ann@../x", "smb://ann@/Backups",
                            "./Backups", R"(\NAS\.)", "NAS/./x"}) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(parse_share_address(typed).has_value());
  }
  EXPECT_FALSE(parse_share_address(std::string_view("\\\\\0\0NAS\\Backups", 15)).has_value()) << "a NUL in a name";
}

// Blanks around the server are not part of its name; a control character in it names no server.
TEST(ShareAddress, BlanksAroundTheServerAreDroppedAndControlCharactersRefused) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"ann@ nas/Backups", "nas"},
      {"ann@\tnas\t/Backups", "nas"},
      {"smb://ann@\u3000NAS /Backups", "NAS"},
      {"\tNAS\n/Backups", "NAS"},
      {"ann@ /Backups", std::nullopt},
      {"ann@\t./x", std::nullopt},
      {"ann@\t..\t/x", std::nullopt},
      {"ann@\x01nas/Backups", std::nullopt},
      {"n\x1b" "as/Backups", std::nullopt},
      {"nas\x7f/Backups", std::nullopt},
      {"ann@na\ts/Backups", std::nullopt},
  };
  for (const auto& [typed, server] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    auto address = parse_share_address(typed);
    ASSERT_EQ(address.has_value(), server.has_value());
    if (!address) continue;
    EXPECT_EQ(address->server, *server);
    EXPECT_EQ(address->share, "Backups");
  }
}

TEST(ShareAddress, MessagesNameTheShareAsASmbAddress) {
  EXPECT_EQ(share_address_text(*parse_share_address(R"(\\NAS\My Files\x)")), "smb://NAS/My Files");
}

}  // namespace
}  // namespace qv
