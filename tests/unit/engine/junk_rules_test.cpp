#include <gtest/gtest.h>

#include "engine/place/backup_sources.h"
#include "engine/place/junk_rules.h"
#include "process_home.h"

namespace qv {
namespace {

struct JunkCase {
  const char* path;  // relative paths are taken inside the test home
  bool folder;
  bool junk;
};

TEST(JunkRules, FilesAndFoldersFollowTheirOwnRules) {
  const JunkCase cases[] = {
      {"x/report.QUORVALE-COPY", false, true},
      {"x/report.QUORVALE-COPY", true, true},
      {"x/.quorvale-copy", false, true},
      {"x/._photo.jpg", false, true},
      {"x/~$letter.docx", false, true},
      {"x/x.TMP", false, true},
      {"x/Thumbs.db", false, true},
      {"x/NTUSER.DAT.LOG1", false, true},
      {"x/.DS_Store", false, true},
      {"x/Icon\r", false, true},
      {"x/.Trash", true, true},
      {"x/.Trash", false, false},
      {"x/.DS_Store", true, false},
      {"x/System Volume Information", true, true},
      {"x/$RECYCLE.BIN", true, true},
      {"x/.Spotlight-V100", true, true},
      {"Library", true, true},
      {"Library/", true, true},
      {".local/share/Trash", true, true},
      {"Documents/Library", true, false},
      {"Library", false, false},
      {"Work/AppData/Local", true, true},
      {"Work/AppData/Roaming/Microsoft/Windows/Recent", true, true},
      {"Work/AppData/Roaming", true, false},
      {"x/notes.txt", false, false},
      {"x/temp", false, false},
      // Names the program keeps only at the backup folder's top are a user's anywhere else.
      {"x/.quorvale-backup-folder", false, false},
      {"x/.quorvale-backup-lock", false, false},
      {"x/.quorvale-backup-lock", true, false},
  };
  for (const auto& c : cases) {
    std::filesystem::path path = test::process_home() / c.path;
    std::string name = std::filesystem::path(c.path).filename().string();
    if (name.empty()) name = std::filesystem::path(c.path).parent_path().filename().string();
    EXPECT_EQ(is_junk(path, name, c.folder), c.junk) << c.path << (c.folder ? " (folder)" : " (file)");
  }
}

// The mark, the temporary file it is written to first, and the lock, however a drive that ignores
// case spells them, are the program's at the backup folder's top only; temporary copies anywhere.
TEST(JunkRules, TheBackupsOwnFilesAreItsOnlyAtTheTopOfTheBackupFolder) {
  struct Case {
    const char* name;
    bool at_top;
    bool below;
  };
  const Case cases[] = {
      {".quorvale-backup-folder", true, false},
      {".QUORVALE-Backup-Folder", true, false},
      {"..quorvale-backup-folder.tmp-12-0", true, false},
      {".quorvale-backup-lock", true, false},
      {".QUORVALE-Backup-Lock", true, false},
      // The record of the drive's clock, and the temporary file it is written to first.
      {".quorvale-drive-clock", true, false},
      {".QUORVALE-Drive-Clock", true, false},
      {"..quorvale-drive-clock.tmp-7-3", true, false},
      {".quorvale-drive-clocks", false, false},
      {"report.pdf.quorvale-copy", true, true},
      {".quorvale-backup-folders", false, false},
      {"quorvale-backup-folder", false, false},
      {".quorvale-backup-locks", false, false},
      {"notes.txt", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_backup_own_file(c.name, true), c.at_top || c.below) << c.name << " at the top";
    EXPECT_EQ(is_backup_own_file(c.name, false), c.below) << c.name << " below the top";
  }
}

TEST(JunkRules, WantedExtensionNeedsTheDot) {
  BackupSource mail{"/x", "Mail", std::string("pst")};
  EXPECT_TRUE(has_wanted_extension(mail, "Mail.PST"));
  EXPECT_FALSE(has_wanted_extension(mail, "pst"));
  EXPECT_FALSE(has_wanted_extension(mail, "notes.txt"));
  EXPECT_TRUE(has_wanted_extension(BackupSource{"/x", "", std::nullopt}, "pst"));
}

TEST(JunkRules, PathKeyDropsTrailingSeparatorsAndCase) {
  EXPECT_EQ(path_key("/Users/Ann/"), "/users/ann");
  EXPECT_EQ(path_key("C:\\Data\\\\"), "c:\\data");
  EXPECT_EQ(path_key("/Volumes/ÄRGER"), "/volumes/ärger");
}

}  // namespace
}  // namespace qv
