/*
 * Checks how a line of text becomes a helper command: split_fields cuts it at tabs, parse_command
 * picks the command by its first word and number of fields, and parse_index reads a number.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "helper/command_line.h"

namespace qv {
namespace {

struct LineCase {
  std::string line;
  HelperCommand expected;
};

TEST(CommandLine, FieldCountsAndWordsDecideTheCommand) {
  // A get needs five fields including its word, a rescan two and a quit one; further fields are
  // dropped. An empty field still counts, so "rescan" with a bare tab is a command and "rescan"
  // alone is not. Words must match exactly, in case and spacing.
  const LineCase cases[] = {
      {"get\tabc\t3\t/tmp/f\tx.part", GetCommand{"abc", 3, "/tmp/f", "x.part"}},
      {"get\tabc\t3\t/tmp/f\tx.part\tmore\t", GetCommand{"abc", 3, "/tmp/f", "x.part"}},
      {"get\t\t0\t\t", GetCommand{"", 0, "", ""}},
      {"get\tabc\t3\t/tmp/f", IgnoredLine{}},
      {"get", IgnoredLine{}},
      {"rescan", IgnoredLine{}},
      {"rescan\t", RescanCommand{""}},
      {"rescan\tdev 1\textra", RescanCommand{"dev 1"}},
      {"quit", QuitCommand{}},
      {"quit\tand more", QuitCommand{}},
      {"QUIT", IgnoredLine{}},
      {"Get\tabc\t0\t/f\tn", IgnoredLine{}},
      {" quit", IgnoredLine{}},
      {"quit ", IgnoredLine{}},
      {"", IgnoredLine{}},
      {"hello\tworld", IgnoredLine{}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_command(c.line), c.expected) << c.line;
}

TEST(CommandLine, EmptyFieldsAreKept) {
  EXPECT_EQ(split_fields(""), (std::vector<std::string_view>{""}));
  // One tab separates two fields even when both are empty.
  EXPECT_EQ(split_fields("\t"), (std::vector<std::string_view>{"", ""}));
  EXPECT_EQ(split_fields("a\t\tb\t"), (std::vector<std::string_view>{"a", "", "b", ""}));
}

TEST(CommandLine, IndexReadsOnlyPlainDecimalIntegers) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Failure is reported as -1, which is also what a valid "-1" would give, and "-5" passes
  // through, so a caller still has to check the range. One past either limit fails instead of
  // wrapping or being clamped.
  const std::pair<std::string, std::int64_t> cases[] = {
      {"0", 0},   {"17", 17},   {"+3", 3},  {"-0", 0},  {"-5", -5},  {"007", 7},
      {"", -1},   {"abc", -1},  {"+", -1},  {"-", -1},  {"+-3", -1}, {"-+3", -1},
      {"++3", -1}, {" 3", -1},  {"3 ", -1}, {"0x1", -1}, {"1.0", -1}, {"1e3", -1},
      {std::string(20, '9'), -1},
      {"9223372036854775807", kMax},  {"9223372036854775808", -1},
      {"-9223372036854775808", kMin}, {"-9223372036854775809", -1},
  };
  for (const auto& [field, expected] : cases) EXPECT_EQ(parse_index(field), expected) << field;
}

}  // namespace
}  // namespace qv
