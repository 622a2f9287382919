#include <gtest/gtest.h>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "mac/known_shares.h"

namespace qv {
namespace {

using test::read_test_file;
using test::write_test_file;

TEST(KnownShares, ReadsOnlyTheRecordsForm) {
  struct FileCase {
    const char* text;
    size_t entries;  // SIZE_MAX: unreadable
  };
  constexpr size_t kUnreadable = SIZE_MAX;
  const FileCase cases[] = {
      {R"({"shares": {}})", 0},
      {R"({"shares": {"/Volumes/A": ["nas", "A"]}, "note": 1})", 1},
      {R"({"note": [1, 2], "shares": {"/Volumes/A": ["nas", "A"], "/Volumes/B": ["nas", "B"]}})", 2},
      {R"({"shares": {"/Volumes/A": ["nas", "A"], "/Volumes/A": ["other", "A"]}})", 1},
      {R"({"shares": {}, "shares": {}})", kUnreadable},
      {R"({"other": {}})", kUnreadable},
      {R"({"shares": {}} x)", kUnreadable},
      {R"({"shares": []})", kUnreadable},
      {R"({"shares": {"/Volumes/A": ["nas"]}})", kUnreadable},
      {R"({"shares": {"/Volumes/A": ["nas", "A", "B"]}})", kUnreadable},
      {R"({"shares": {"/Volumes/A": ["nas", 7]}})", kUnreadable},
      {R"([{"shares": {}}])", kUnreadable},
      {"", kUnreadable},
      {"{\"shares\": {\"/Volumes/\xff\": [\"nas\", \"A\"]}}", kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto known = parse_known_shares(c.text);
    if (c.entries == kUnreadable) {
      EXPECT_FALSE(known.has_value());
    } else {
      ASSERT_TRUE(known.has_value());
      EXPECT_EQ(known->shares.size(), c.entries);
    }
  }
  EXPECT_EQ(parse_known_shares(R"({"shares": {"/Volumes/A": ["nas", "A"], "/Volumes/A": ["other", "A"]}})")
                ->shares.at("/Volumes/A")
                .server,
            "other");
}

TEST(KnownShares, WritesTwoSpaceIndentedWithoutAFinalLineFeed) {
  EXPECT_EQ(known_shares_text(Known{}), "{\n  \"shares\": {}\n}");
  Known known;
  known.shares["/Volumes/My Files"] = {"nas", "My Files"};
  EXPECT_EQ(known_shares_text(known),
            "{\n  \"shares\": {\n    \"/Volumes/My Files\": [\n      \"nas\",\n      \"My Files\"\n    ]\n  }\n}");
  EXPECT_EQ(parse_known_shares(known_shares_text(known))->shares, known.shares);
}

TEST(KnownShares, AnUnreadableFileCountsAsEmptyAndIsKeptAsideBeforeItIsReplaced) {
  test::TempFolder folder;
  test::ScopedEnv app_data("QV_APP_DATA_DIR", folder.path().string());
  EXPECT_EQ(network_folders_path(), folder / "network-folders.json");
  EXPECT_TRUE(load_known_shares().shares.empty());

  write_test_file(network_folders_path(), "{\"shares\": {\"/Volumes/Old\": [\"nas\"");
  EXPECT_TRUE(load_known_shares().shares.empty());
  EXPECT_EQ(remember_known_share("/Volumes/New", {"nas", "New"}), "");

  Known known = load_known_shares();
  ASSERT_EQ(known.shares.size(), 1u);
  EXPECT_EQ(known.shares.at("/Volumes/New"), (KnownShare{"nas", "New"}));
  int kept_aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().starts_with("network-folders.json.unreadable")) {
      ++kept_aside;
      EXPECT_EQ(read_test_file(entry.path()), "{\"shares\": {\"/Volumes/Old\": [\"nas\"");
    }
  }
  EXPECT_EQ(kept_aside, 1);
}

}  // namespace
}  // namespace qv
