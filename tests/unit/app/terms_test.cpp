/*
 * Checks which edition of the terms is in force and how its acceptance is stored. load_terms
 * chooses between the built-in edition and one stored at terms_path(), and the commands
 * terms_info, accept_terms and decline_terms work on the accepted version kept in the settings.
 * Tests that load terms or call commands make a TestHome first, so that both files are looked for
 * there.
 */
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/terms.h"
#include "fakes/app/command_harness.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"
#include "fakes/common/build_folders.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

// The smallest complete edition newer than the built-in one. The cases below each change a copy of
// it, and its empty intro shows that this field may be empty.
ojson newer_terms() {
  return ojson{{"version", 4},
               {"updated", "2027-01-01"},
               {"title", "Terms, edition 4"},
               {"intro", ""},
               {"sections", {{{"heading", "1. One"}, {"paras", {"Text."}}}}}};
}

TEST(Terms, TheBuiltInEditionIsTheLegalFileAsItStands) {
  // The text must match the file byte for byte. An edit of the legal file that changes the
  // version, date, title or number of sections also needs the figures below changed, and the 3
  // that other tests here expect.
  EXPECT_EQ(builtin_terms_text(), test::read_test_file(std::filesystem::path(test::source_folder()) / "legal/terms.json"));
  const auto terms = parse_terms(builtin_terms_text());
  ASSERT_TRUE(terms);
  EXPECT_TRUE(terms_complete(*terms));
  EXPECT_EQ(terms->version, 3u);
  EXPECT_EQ(terms->updated, "2026-11-30");
  EXPECT_EQ(terms->title, "Quorvale Backup Terms of Use");
  ASSERT_EQ(terms->sections.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    // Headings carry their own numbers, counted from 1: index 0 must start with "1. " and index 11
    // with "12. ".
    EXPECT_TRUE(terms->sections[i].heading.starts_with(std::to_string(i + 1) + ". "));
    EXPECT_GE(terms->sections[i].paras.size(), 1u);
    EXPECT_LE(terms->sections[i].paras.size(), 2u);
  }
}

TEST(Terms, NoStoredEditionGivesTheBuiltInOne) {
  test::TestHome home;
  EXPECT_EQ(load_terms().version, 3u);
}

TEST(Terms, AStoredEditionIsUsedOnlyWhenCompleteAndNewer) {
  // Applies one change to a fresh copy and gives the text to store, so that no case affects the
  // next.
  auto with = [](auto change) {
    ojson terms = newer_terms();
    change(terms);
    return terms.dump();
  };
  struct Case {
    std::string text;
    uint32_t version;  // of the edition load_terms gives
  };
  // A 4 means the stored edition is used, a 3 that the built-in one stands in for it. Unknown keys
  // and a section without paragraphs are accepted, but a missing key is not, even where an empty
  // value would do. In the array form a sixth entry is refused. Version 4294967296 is one past the
  // 32-bit range, and version 3 is complete but not newer.
  const std::vector<Case> cases{
      {newer_terms().dump(), 4},
      {with([](ojson& t) { t["sections"][0]["paras"] = ojson::array(); }), 4},
      {with([](ojson& t) { t["extra"] = 1; t["sections"][0]["x"] = {1}; }), 4},
      {R"([4,"2027-01-01","T","",[["1. One",[]]]])", 4},
      {with([](ojson& t) { t["version"] = 3; }), 3},
      {with([](ojson& t) { t["sections"][0]["heading"] = ""; }), 3},
      {with([](ojson& t) { t["title"] = ""; }), 3},
      {with([](ojson& t) { t["sections"] = ojson::array(); }), 3},
      {with([](ojson& t) { t["version"] = -4; }), 3},
      {with([](ojson& t) { t["version"] = 4.5; }), 3},
      {with([](ojson& t) { t["version"] = 4294967296; }), 3},
      {with([](ojson& t) { t.erase("intro"); }), 3},
      {with([](ojson& t) { t["sections"][0].erase("paras"); }), 3},
      {with([](ojson& t) { t["sections"][0]["paras"] = {1}; }), 3},
      {R"([4,"2027-01-01","T","",[["1. One",[]]],5])", 3},
      {newer_terms().dump() + " }", 3},
      {R"({"version":4,"version":4,"updated":"","title":"T","intro":"","sections":[["1. A",[]]]})", 3},
      {"\xFF", 3},
  };
  for (const auto& c : cases) {
    test::TestHome home;
    test::write_test_file(terms_path(), c.text);
    EXPECT_EQ(load_terms().version, c.version) << c.text;
  }
}

TEST(Terms, TermsInfoAnswersTheTermsAndTheAcceptedVersion) {
  test::TestHome home;
  test::CommandHarness commands;
  const auto reply = commands.call("terms_info");
  ASSERT_TRUE(reply.ok);
  // Nothing has been stored yet, so the accepted version is 0.
  EXPECT_EQ(reply.value["accepted"], 0);
  EXPECT_EQ(reply.value["terms"], terms_json(*parse_terms(builtin_terms_text())));
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply.value["terms"].items()) keys.push_back(key);
  // The comparison above takes terms_json as its measure, so the order of the keys is spelled out
  // here on its own.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "updated", "title", "intro", "sections"}));
}

TEST(Terms, AcceptAndDecline) {
  test::TestHome home;
  test::CommandHarness commands;
  Settings stored;
  // Values that differ from the defaults, so that the comparison after declining would show a lost
  // field.
  stored.freq = "weekly";
  stored.phones = {PhoneSetting{}};
  stored.phones[0].key = "mac-1";
  ASSERT_FALSE(write_settings(stored));

  // Sends a version and gives back what the settings hold afterwards, which need not be the
  // version sent.
  const auto accept = [&](uint32_t version) {
    EXPECT_TRUE(commands.call("accept_terms", {{"version", version}}).ok);
    return load_settings().terms_accepted;
  };
  // The stored version is held between two limits: 99 is cut to the current 3, and a later 2 or 0
  // leaves that 3 alone.
  EXPECT_EQ(accept(99), 3u) << "cut down to the current edition";
  EXPECT_EQ(accept(2), 3u) << "never lowered";
  EXPECT_EQ(accept(0), 3u);

  ASSERT_TRUE(commands.call("decline_terms").ok);
  Settings after = load_settings();
  EXPECT_EQ(after.terms_accepted, 0u);
  after.terms_accepted = stored.terms_accepted;
  EXPECT_EQ(after, stored) << "nothing else changes";
  // Declining is not final: from 0 the same version can be accepted again.
  EXPECT_EQ(accept(3), 3u);
}

TEST(Terms, AcceptingFailsWithTheWriteError) {
  test::TestHome home;
  test::write_test_file(home.home() / "Library", "not a folder");
  test::CommandHarness commands;
  // Both commands have to write the settings, so both must pass the write error on as their
  // refusal.
  for (const auto& [name, args] : std::vector<std::pair<std::string, ojson>>{{"accept_terms", {{"version", 3}}},
                                                                               {"decline_terms", ojson::object()}}) {
    const auto reply = commands.call(name, args);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_NE(reply.refusal().find(" (os error "), std::string::npos) << reply.refusal();
  }
}

}  // namespace
}  // namespace qv
