/*
 * Covers the way from what a user types to a folder on the drive. clean_folder_name() gives a
 * usable name or nothing, and folder_name_refusal() words the reason for the same input when there
 * is nothing. The default name serves as the example inside those refusals, and join_owned()
 * places a name under a root as a single component.
 */
#include <gtest/gtest.h>

#include "engine/backup_folder/name.h"

namespace qv {
namespace {

TEST(BackupFolderName, CleansWhatTheUserTyped) {
  // In the first case the colon and question mark are dropped, then the outer spaces and the final
  // dot. Device names are refused whatever their case and also before a dot, but only as whole
  // names, so "COM10" and "console" stay. The bytes c2 85 are one control character; removing it
  // leaves the two spaces around it.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  My: Backup?.  ", "My Backup"},
      {"???", std::nullopt},
      {"Older Copies", std::nullopt},
      {"con.backup", std::nullopt},
      {"com7", std::nullopt},
      {"COM10", "COM10"},
      {"console", "console"},
      {"LPT", "LPT"},
      {"a\tb\nc", "abc"},
      {"Fotos \xc2\x85 Ärger", "Fotos  Ärger"},
      {"..", std::nullopt},
      // Dots and white space at the end go however they are mixed, so "." and ".." never stay.
      {".\u3000.", std::nullopt},
      {"..\u3000", std::nullopt},
      {". \u3000 .\u2003", std::nullopt},
      {"a.\u3000.", "a"},
      {"Backup .\u00a0. ", "Backup"},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(clean_folder_name(typed), expected) << typed;
  EXPECT_TRUE(clean_folder_name(std::string(80, 'x')));
  EXPECT_FALSE(clean_folder_name(std::string(81, 'x')));
  // Each of these letters takes two bytes in UTF-8, so the name has 160 bytes but 80 characters:
  // the limit counts characters.
  std::string umlauts;
  for (int i = 0; i < 80; ++i) umlauts += "ä";
  EXPECT_TRUE(clean_folder_name(umlauts));
}

// A name that cannot be used is refused for its own reason, never with a list of characters it does not hold.
TEST(BackupFolderName, RefusalSaysWhyTheNameCannotBeUsed) {
  // Asked for at run time because the default name contains today's date.
  const std::string example = "\"" + default_backup_folder_name() + "\"";
  const std::string characters =
      "Type a name for the backup folder, like " + example + ". These can't be used: \\ / : * ? \" < > |";
  const std::string dots = "A folder name can't be only dots. Type a name for the backup folder, like " + example + ".";
  const std::pair<std::string, std::string> cases[] = {
      {"", characters},
      {" \t ", characters},
      {"???", characters},
      {"..", dots},
      {".", dots},
      {" . . ", dots},
      {"?.?", dots},
      {std::string(81, 'x'),
       "A folder name can have at most 80 characters. Type a shorter name for the backup folder, like " + example + "."},
      {"older COPIES.", "\"Older copies\" is the folder inside the backup that keeps older copies of your files. Type "
                        "another name for the backup folder, like " + example + "."},
      {"con.backup", "That name is kept for a device (like CON, AUX, NUL, COM1 or LPT1, also before a dot). Type "
                     "another name for the backup folder, like " + example + "."},
  };
  for (const auto& [typed, refusal] : cases) {
    EXPECT_FALSE(clean_folder_name(typed)) << typed;
    EXPECT_EQ(folder_name_refusal(typed), refusal) << typed;
  }
}

TEST(BackupFolderName, DefaultNameCarriesTodaysDate) {
  std::string name = default_backup_folder_name();
  // The length must hold before single positions are read. The prefix has 16 characters, so the
  // month is at 16 and 17, the dashes at 18 and 21, and the year ends at 25.
  ASSERT_EQ(name.size(), std::string("Quorvale Backup 11-27-2026").size());
  EXPECT_TRUE(name.starts_with("Quorvale Backup "));
  EXPECT_EQ(name[18], '-');
  EXPECT_EQ(name[21], '-');
}

TEST(BackupFolderName, JoinOwnedStaysOneComponent) {
  EXPECT_EQ(join_owned("/Volumes/B", "My Backup"), std::filesystem::path("/Volumes/B/My Backup"));
  // Joining a std::filesystem path with an absolute one would discard the root. The slash becomes
  // an underscore instead, so the result stays directly below the root.
  EXPECT_EQ(join_owned("/Volumes/B", "/etc"), std::filesystem::path("/Volumes/B/_etc"));
  EXPECT_EQ(join_owned("/Volumes/B", ".."), std::filesystem::path("/Volumes/B/_"));
  EXPECT_EQ(join_owned("/Volumes/B", "a/../../x"), std::filesystem::path("/Volumes/B/a_.._.._x"));
}

}  // namespace
}  // namespace qv
