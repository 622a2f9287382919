/*
 * Checks the strict reading of JSON and the file helpers that store it. parse_json_strict gives
 * either a value or an error text, while read_json_strict also names the top-level member at fault
 * and keeps the others. The write helpers answer with an empty text on success and the system's
 * message with its number on failure, so tests compare whole strings. keep_aside works by path
 * instead: it gives the new name, or an empty path when there was nothing to move.
 */
#include "common/json_record.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

using test::TempFolder;

TEST(ParseJsonStrict, KeepsKeyOrder) {
  auto parsed = parse_json_strict(R"({"z": 1, "a": [true, null], "m": {"y": "x", "b": 2}})");
  // The message reads the other half of the variant, which works because it is evaluated just when
  // the assertion fails.
  ASSERT_TRUE(std::holds_alternative<ojson>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<ojson>(parsed).dump(), R"({"z":1,"a":[true,null],"m":{"y":"x","b":2}})");
}

TEST(ParseJsonStrict, RejectsRepeatedKeysAtAnyDepth) {
  const char* cases[] = {
      R"({"a": 1, "a": 2})",
      R"({"a": 1, "b": {"c": 1, "c": 1}})",
      R"([{"x": 0}, {"x": 1, "x": 1}])",
      R"({"a": 1, "\u0061": 2})",
      R"({"a": {"k": [ {"d": 1, "e": 2, "d": 3} ]}})",
      R"({"": 1, "": 0})",
      R"({"a": {"": 1, "": 0}})",
  };
  for (const char* text : cases) {
    auto parsed = parse_json_strict(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_NE(std::get<std::string>(parsed).find("repeated"), std::string::npos) << std::get<std::string>(parsed);
  }
}

TEST(ParseJsonStrict, SameKeyInSiblingAndNestedObjectsIsFine) {
  // Keys have to be unique within one object; siblings and nested objects each start anew.
  const char* cases[] = {R"([{"x": 0}, {"x": 1}])", R"({"x": {"x": {"x": 1}}, "y": {"x": 2}})"};
  for (const char* text : cases) EXPECT_TRUE(std::holds_alternative<ojson>(parse_json_strict(text))) << text;
}

TEST(ParseJsonStrict, RejectsMalformedText) {
  // Texts with a zero byte are given with their length, since a plain literal would end at that
  // byte. "{}" followed by a zero byte is refused although the value before it is complete. A byte
  // order mark, single quotes, a trailing comma and bytes that are not UTF-8 are refused as well.
  const std::string cases[] = {
      "",  "{", R"({"a": 1} x)", "\xEF\xBB\xBF{}", R"({"a": "\xFF"})", R"({'a': 1})", "[1,]",
      std::string("13\0x", 4), std::string("{}\0", 3), std::string("\0", 1), std::string("[\"a\0\"]", 6),
  };
  for (const auto& text : cases) {
    auto parsed = parse_json_strict(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
  // White space before and after the value is still allowed.
  EXPECT_TRUE(std::holds_alternative<ojson>(parse_json_strict(" \n{}\n ")));
}

// For example, a depth of 2 gives "[[]]".
std::string nested_lists(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJsonStrict, RefusesNestingDeeperThanTheLimit) {
  // The limit itself is still accepted; one level more is the first to be refused.
  EXPECT_TRUE(std::holds_alternative<ojson>(parse_json_strict(nested_lists(kMaxJsonDepth))));
  // Lists and objects share the limit. The texts with 100000 levels must come back with the same
  // message as the one just past it, and not exhaust the stack.
  const std::string too_deep[] = {
      nested_lists(kMaxJsonDepth + 1),
      nested_lists(100000),
      [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += "{\"a\":";
        return text + "1" + std::string(100000, '}');
      }(),
  };
  for (const auto& text : too_deep) {
    auto parsed = parse_json_strict(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text.substr(0, 80);
    EXPECT_EQ(std::get<std::string>(parsed), "the value is nested more than 64 levels deep");
  }
}

// A problem inside one member of a top-level object spares the others, which a caller may still
// need (a message's key and name); a problem elsewhere spoils the whole text.
TEST(ReadJsonStrict, NamesTheTopLevelMemberThatHoldsAProblem) {
  // Well formed apart from its depth, so the members that follow it can still be read.
  const std::string deep = nested_lists(100000);
  struct Case {
    std::string text;
    std::string problem_member;
    std::string value;  // the value read, written as JSON
  };
  // A member with a problem keeps its place but turns to null. In the fifth case both "name" and
  // "key" are repeated: both become null, and "name" is reported because its repeat comes first.
  // In the sixth the depth, the repeated "a" and the second "args" all fall on one member, so it
  // is named once. A text that breaks off gives no value at all, even though "key" had been read.
  const Case cases[] = {
      {R"({"key":"k","args":)" + deep + R"(,"name":"n"})", "args", R"({"key":"k","args":null,"name":"n"})"},
      {R"({"key":"k","name":)" + deep + R"(,"args":{}})", "name", R"({"key":"k","name":null,"args":{}})"},
      {R"({"key":"k","args":{"on":true,"on":false},"name":"n"})", "args", R"({"key":"k","args":null,"name":"n"})"},
      {R"({"args":[{"a":{"":1,"":2}},[1]],"key":"k"})", "args", R"({"args":null,"key":"k"})"},
      {R"({"key":"k","name":"a","args":{},"name":[{"b":1}],"key":"k"})", "name", R"({"key":null,"name":null,"args":{}})"},
      {R"({"key":"k","args":{"a":)" + deep + R"(,"a":1},"args":2})", "args", R"({"key":"k","args":null})"},
      {R"({"key":"k","args":)" + deep, "", "null"},                                // unreadable text
      {R"([{"a":1,"a":2}])", "", "null"},                                          // no top-level object
  };
  for (const auto& c : cases) {
    StrictJson read = read_json_strict(c.text);
    EXPECT_FALSE(read.problem.empty()) << c.text.substr(0, 60);
    EXPECT_EQ(read.problem_member, c.problem_member) << c.text.substr(0, 60);
    EXPECT_EQ(read.value.dump(), c.value) << c.text.substr(0, 60);
  }
  // Without a problem the value is complete and the problem text is empty.
  StrictJson fine = read_json_strict(R"({"key":"k","args":{"on":true}})");
  EXPECT_TRUE(fine.problem.empty());
  EXPECT_EQ(fine.value.dump(), R"({"key":"k","args":{"on":true}})");
}

TEST(WithLoneSurrogatesReplaced, ReplacesOnlyEscapesOfLoneSurrogatesInsideStrings) {
  struct Case {
    std::string text;
    std::string replaced;
  };
  const Case cases[] = {
      {R"("\ud800")", R"("\ufffd")"},
      {R"({"\uDFFF":"a\uDC00\uD800b"})", R"({"\ufffd":"a\ufffd\ufffdb"})"},
      {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},                  // a pair stays
      {R"("\uDE00\uD83D")", R"("\ufffd\ufffd")"},                  // the wrong way round is two lone ones
      {R"("\ud800\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},     // a lone one before a pair
      {R"("\ud800\u0041")", R"("\ufffd\u0041")"},
      {R"("\\ud800")", R"("\\ud800")"},                            // an escaped backslash, then plain text
      {R"("\"\ud800")", R"("\"\ufffd")"},                          // an escaped quotation mark ends nothing
      {R"("a" \ud800 "\ud8")", R"("a" \ud800 "\ud8")"},              // outside a string, or cut short: the reader's to refuse
      {R"(["\ud800)", R"(["\ufffd)"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_lone_surrogates_replaced(c.text), c.replaced) << c.text;
  // What JSON.stringify writes of any string then reads as JSON.
  EXPECT_EQ(parse_json_strict(with_lone_surrogates_replaced(R"(["\udfff\ud800","\ud83d\ude00\udbff"])")),
            (std::variant<ojson, std::string>(ojson::array({"\xEF\xBF\xBD\xEF\xBF\xBD", "\xF0\x9F\x98\x80\xEF\xBF\xBD"}))));
}

TEST(OsErrorText, HasTheSystemMessageAndNumber) {
  // The part in brackets is what the settings and terms tests look for in a refusal, so its form
  // matters beyond this function.
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(ReadFileText, TellsMissingFromUnreadable) {
  TempFolder dir;
  auto missing = read_file_text(dir / "nothing.json");
  EXPECT_FALSE(missing.ok);
  // Tells a file that is not there from one that cannot be read. In both cases text holds the
  // error instead of the content.
  EXPECT_TRUE(missing.missing);
  EXPECT_EQ(missing.text, "No such file or directory (os error 2)");

  auto folder = read_file_text(dir.path());
  EXPECT_FALSE(folder.ok);
  EXPECT_FALSE(folder.missing);
  EXPECT_EQ(folder.text, "Is a directory (os error 21)");

  // The zero byte in the middle shows that the content is taken by length and not cut at the first
  // zero.
  test::write_test_file(dir / "a.json", std::string("{\0}", 3));
  auto read = read_file_text(dir / "a.json");
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.text, std::string("{\0}", 3));
}

// Sorted because a folder is listed in no fixed order. Comparing the full list is how the tests
// below notice a temporary file left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomic, CreatesFoldersAndReplacesContentLeavingNoTempFile) {
  TempFolder dir;
  const auto path = dir / "deep" / "er" / "settings.json";
  // The first text is longer than the second, so any rest of it after "v2" would show. The missing
  // folders above the file are made on the way.
  ASSERT_EQ(write_file_atomic(path, "a much longer first version"), "");
  ASSERT_EQ(write_file_atomic(path, "v2"), "");
  EXPECT_EQ(test::read_test_file(path), "v2");
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomic, KeepsPermissionsOfTheReplacedFile) {
  TempFolder dir;
  const auto path = dir / "history.json";
  ASSERT_EQ(write_file_atomic(path, "1"), "");
  // A file renamed into place brings its own permissions, so those of the file it replaces have to
  // be carried over, or settings meant for the owner alone could become readable to others.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(write_file_atomic(path, "2"), "");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(WriteFileAtomic, FailedRenameLeavesWhatWasThereAndNoTempFile) {
  TempFolder dir;
  const auto path = dir / "settings.json";
  test::write_test_file(path / "inside", "kept");  // a folder stands where the file should go
  // The new content cannot take the place of a folder, so the failure comes at the last step. By
  // then a temporary file may exist, and it has to be removed before the error is returned.
  EXPECT_EQ(write_file_atomic(path, "new"), "Is a directory (os error 21)");
  EXPECT_EQ(test::read_test_file(path / "inside"), "kept");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomic, ReportsAFolderThatCannotBeMade) {
  TempFolder dir;
  test::write_test_file(dir / "file", "x");
  // Error 20 and not 2: the parent exists but is a plain file, so no folder can be made there.
  EXPECT_EQ(write_file_atomic(dir / "file" / "settings.json", "{}"), "Not a directory (os error 20)");
}

// Whatever stands at the name (a file, a folder, a link, even one leading nowhere) stays as it is.
TEST(WriteFileNew, PutsTheFileOnlyWhereNothingHasItsName) {
  TempFolder dir;
  ASSERT_EQ(write_file_new(dir / "free" / "mark", "ours"), "");
  EXPECT_EQ(test::read_test_file(dir / "free" / "mark"), "ours");
  EXPECT_EQ(names_in(dir / "free"), std::vector<std::string>{"mark"});

  test::write_test_file(dir / "file" / "mark", "theirs");
  test::write_test_file(dir / "folder" / "mark" / "inside", "theirs");
  std::filesystem::create_directories(dir / "link");
  // The link points to something that does not exist. A check that follows links would call the
  // name free, and writing through the link would create "nowhere".
  std::filesystem::create_symlink(dir / "nowhere", dir / "link" / "mark");
  for (const char* taken : {"file", "folder", "link"}) {
    // The three cases give the same error, and each folder still holds just "mark", so the refused
    // file leaves nothing of its own beside it.
    EXPECT_EQ(write_file_new(dir / taken / "mark", "ours"), "File exists (os error 17)") << taken;
    EXPECT_EQ(names_in(dir / taken), std::vector<std::string>{"mark"}) << taken;
  }
  EXPECT_EQ(test::read_test_file(dir / "file" / "mark"), "theirs");
  EXPECT_EQ(test::read_test_file(dir / "folder" / "mark" / "inside"), "theirs");
  EXPECT_EQ(std::filesystem::read_symlink(dir / "link" / "mark"), dir / "nowhere");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(KeepAside, MovesTheFileAndNeverOverwritesAnEarlierOne) {
  TempFolder dir;
  const auto path = dir / "settings.json";
  // Nothing to move is answered with an empty path, and the caller must not take that for a new
  // name.
  EXPECT_TRUE(keep_aside(path).empty());

  test::write_test_file(path, "first");
  const auto first = keep_aside(path);
  test::write_test_file(path, "second");
  // Both calls can fall within the same second, and the name carries the second, so the later one
  // needs a further ending to stay clear of the first.
  const auto second = keep_aside(path);

  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  // The file is moved and not copied, which leaves the original name free for a new one.
  EXPECT_FALSE(std::filesystem::exists(path));
  // Searching backwards from position 0 can match just at the start, so a result of 0 means that
  // the name begins with this prefix.
  EXPECT_EQ(first.filename().string().rfind("settings.json.unreadable-", 0), 0u) << first;
  EXPECT_EQ(test::read_test_file(first), "first");
  EXPECT_EQ(test::read_test_file(second), "second");
}

}  // namespace
}  // namespace qv
