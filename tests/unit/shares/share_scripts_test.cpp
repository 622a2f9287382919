/*
 * Compares the AppleScript and keychain command texts, character for character, with what the
 * builders return for ordinary and awkward values. Quoting comes first, because the mount script
 * and the keychain command both rest on it: a value that closed its own literal would be read as
 * part of the command.
 */
#include <gtest/gtest.h>

#include "mac/mount_share.h"
#include "mac/script_quote.h"
#include "mac/share_login_keychain.h"

namespace qv {
namespace {

TEST(ScriptQuote, KeepsEveryCharacterInsideTheLiteral) {
  const std::pair<const char*, const char*> cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\b)", R"("a\\b")"},
      {R"(\")", R"("\\\"")"},
      {R"(" & do shell script "rm -rf ~" & ")", R"("\" & do shell script \"rm -rf ~\" & \"")"},
  };
  // Both quoters must agree on these rows. Backslashes and quotes have to be escaped together: \"
  // becomes \\\" inside the literal, while escaping quotes first and backslashes afterwards would
  // double the new backslash and let the quote end the literal.
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(applescript_quote(text), quoted);
    EXPECT_EQ(shell_quote(text), quoted);
  }
}

TEST(MountScript, AddsTheLoginOnlyWhenBothPartsAreGiven) {
  EXPECT_EQ(mount_script("NAS", "My Files", std::nullopt, std::nullopt), R"(mount volume "smb://NAS/My%20Files")");
  EXPECT_EQ(mount_script("NAS", "Backups", std::string("anna"), std::nullopt), R"(mount volume "smb://NAS/Backups")");
  // An empty password still counts as given, unlike nullopt, which drops the user name too.
  EXPECT_EQ(mount_script("NAS", "Backups", std::string("anna"), std::string("")),
            R"(mount volume "smb://NAS/Backups" as user name "anna" with password "")");
  EXPECT_EQ(mount_script("NAS", R"(x"&quit&")", std::string(R"(a\"nna)"), std::string(R"(p"w\)")),
            R"(mount volume "smb://NAS/x\"&quit&\"" as user name "a\\\"nna" with password "p\"w\\")");
}

TEST(KeychainCommand, OneLineWithEveryValueQuoted) {
  // The protocol code has four characters, so the space after smb belongs to it.
  EXPECT_EQ(keychain_add_command("anna", "NAS", R"(p"w\d)"),
            "add-internet-password -U -a \"anna\" -s \"NAS\" -r \"smb \" -l \"NAS\" -w \"p\\\"w\\\\d\"\n");
  // A line break would end this command and begin another, so the value is refused rather than
  // quoted. The explicit length 7 keeps the NUL and the text after it in the string.
  EXPECT_FALSE(keychain_add_command("anna\n", "NAS", "pw").has_value());
  EXPECT_FALSE(keychain_add_command("anna", "NAS\r", "pw").has_value());
  EXPECT_FALSE(keychain_add_command("anna", "NAS", "pw\ndelete-keychain").has_value());
  EXPECT_FALSE(keychain_add_command("anna", "NAS", std::string("pw\0rest", 7)).has_value());
}

}  // namespace
}  // namespace qv
