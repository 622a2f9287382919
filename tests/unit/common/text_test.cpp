#include "common/text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

#define FFFD "\xEF\xBF\xBD"

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce) {
  const LossyCase cases[] = {
      {"valid text is kept", "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE2\x82\xAC", "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE2\x82\xAC"},
      {"empty", "", ""},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"lone continuation bytes", "a\x80\xBF" "b", "a" FFFD FFFD "b"},
      {"two-byte lead at the end", "a\xC3", "a" FFFD},
      {"three-byte sequence cut at the end", "a\xE2\x82", "a" FFFD},
      {"four-byte sequence cut at the end", "\xF0\x9F\x98", FFFD},
      {"cut sequence before ASCII", "\xE2\x82" "a", FFFD "a"},
      {"cut sequence before a new lead", "\xE2\x82\xC3\xA9", FFFD "\xC3\xA9"},
      {"overlong two-byte", "\xC0\xAF", FFFD FFFD},
      {"overlong three-byte", "\xE0\x80\xAF", FFFD FFFD FFFD},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", FFFD FFFD FFFD FFFD},
      {"surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
      {"last code point before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"U+10FFFF is valid", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
      {"lead byte F5", "\xF5\x80", FFFD FFFD},
      {"byte FF", "\xFF", FFFD},
      {"the standard's example", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.input), c.expected);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
  }
}

TEST(PathText, ReplacesInvalidBytes) {
  EXPECT_EQ(path_text(std::filesystem::path("/Users/ann/caf\xE9.jpg")), "/Users/ann/caf" FFFD ".jpg");
  EXPECT_EQ(path_text(std::filesystem::path("/Users/ann/\xC3\xA9t\xC3\xA9")), "/Users/ann/\xC3\xA9t\xC3\xA9");
}

TEST(LowerUnicode, UsesFullRootLocaleMapping) {
  const std::pair<std::string, std::string> cases[] = {
      {"Photos 2024.JPG", "photos 2024.jpg"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                          // İ keeps its dot as U+0307
      {"I", "i"},                                                       // no Turkish dotless i
      {"\xE1\xBA\x9E", "\xC3\x9F"},                                     // ẞ -> ß
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος, final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                         // ΣΑ -> σα, not final
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
      {"A\xFF" "B", "a" FFFD "b"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(lower_unicode(input), expected) << input;
}

TEST(Trim, UnicodeRemovesWhiteSpacePropertyOnly) {
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80 a b \xE2\x80\x83\n\t"), "a b");  // NBSP, ideographic, em space
  EXPECT_EQ(trim_unicode("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");             // zero-width space is not white
  EXPECT_EQ(trim_unicode(" \xC2\x85 "), "");                                   // NEL
  EXPECT_EQ(trim_unicode(""), "");
  EXPECT_EQ(trim_unicode(" a\xFF "), "a\xFF");
  EXPECT_EQ(trim_unicode("\xFF "), "\xFF");
}

TEST(Trim, AsciiRemovesAsciiWhiteSpaceOnly) {
  EXPECT_EQ(trim_ascii(" \t\r\n\f 16 GB \n"), "16 GB");
  EXPECT_EQ(trim_ascii("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(trim_ascii("   "), "");
  EXPECT_EQ(trim_ascii(""), "");
}

}  // namespace
}  // namespace qv
