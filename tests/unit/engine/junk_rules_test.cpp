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
      // The backup folder's mark, and the temporary file it is written to first.
      {"x/.quorvale-backup-folder", false, true},
      {"x/.QUORVALE-Backup-Folder", false, true},
      {"x/..quorvale-backup-folder.tmp-12-0", false, true},
      {"x/.quorvale-backup-folder", true, true},
      {"x/.quorvale-backup-folders", false, false},
      {"x/quorvale-backup-folder", false, false},
      // The lock of a job in the backup folder, however a drive that ignores case spells it.
      {"x/.quorvale-backup-lock", false, true},
      {"x/.QUORVALE-Backup-Lock", false, true},
      {"x/.quorvale-backup-locks", false, false},
      // The record of the drive's clock, and the temporary file it is written to first.
      {"x/.quorvale-drive-clock", false, true},
      {"x/.QUORVALE-Drive-Clock", false, true},
      {"x/..quorvale-drive-clock.tmp-7-3", false, true},
      {"x/.quorvale-drive-clocks", false, false},
  };
  for (const auto& c : cases) {
    std::filesystem::path path = test::process_home() / c.path;
    std::string name = std::filesystem::path(c.path).filename().string();
    if (name.empty()) name = std::filesystem::path(c.path).parent_path().filename().string();
    EXPECT_EQ(is_junk(path, name, c.folder), c.junk) << c.path << (c.folder ? " (folder)" : " (file)");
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
