/*
 * Lays out source and backup trees in a temporary folder, runs scan_sources over them and checks
 * what it reports: files to copy, copies whose file is gone, totals and notes. Tests reach the
 * scan through the fixture's helpers, or call it directly when they need another backup folder.
 * The scan copies nothing itself, so a test can scan the same trees again with other options. File
 * contents and times are chosen so that size or modification time alone decides whether a file
 * counts as changed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "engine/scan/scan.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"
#include "mac/online_only.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class ScanTest : public ::testing::Test {
 protected:
  // The probe is set through a free function and outlives the fixture, so an empty one is put
  // back; otherwise a later test would still see "cloud.docx" as online-only.
  void TearDown() override { set_online_only_probe({}); }

  ScanResult scan(const std::vector<BackupSource>& sources, ScanOptions options = {}) {
    return scan_sources(backup_, sources, options, progress_);
  }
  // The empty second field puts the source's files straight at the top of the backup, so "a.txt"
  // is compared with backup_ / "a.txt"; a source named "Photos" is compared below that folder
  // instead. The nullopt sets no wanted extension.
  ScanResult scan_home(ScanOptions options = {}) { return scan({{src_, "", std::nullopt}}, options); }
  // Makes a file the scan takes as unchanged: same text and same time on both sides. The times are
  // set after both writes, since writing stamps a file with the current time.
  void both(std::string_view rel, std::string_view text, int64_t mtime = 1700000000000) {
    test::write_test_file(src_ / rel, text);
    test::write_test_file(backup_ / rel, text);
    test::set_mtime_ms(src_ / rel, mtime);
    test::set_mtime_ms(backup_ / rel, mtime);
  }
  // Sorted, so tests using it say nothing about the order of the copies; the test of a tree split
  // among threads reads result.copy directly because order matters there.
  static std::vector<std::string> rels(const ScanResult& result) {
    std::vector<std::string> out;
    for (const auto& item : result.copy) out.push_back(item.rel);
    std::sort(out.begin(), out.end());
    return out;
  }

  // dir_ must stay declared before src_ and backup_, which are built from it. Neither of those
  // folders exists until a test writes into it or creates it.
  test::TempFolder dir_;
  fs::path src_ = dir_ / "src";
  fs::path backup_ = dir_ / "backup";
  SharedProgress progress_ = new_progress();
};

TEST_F(ScanTest, ModificationTimesWithinTwoSecondsCountAsUnchanged) {
  // The limit is inclusive in both directions: a copy 2000 ms newer or older is unchanged, one
  // 2001 ms off is changed. The offsets give f0 to f3 in order, so f2 and f3 are expected.
  const std::pair<int64_t, bool> cases[] = {{2000, false}, {-2000, false}, {2001, true}, {-2001, true}};
  int n = 0;
  for (auto [offset, changed] : cases) {
    std::string rel = "f" + std::to_string(n++) + ".txt";
    both(rel, "same size");
    test::set_mtime_ms(backup_ / rel, 1700000000000 + offset);
  }
  ScanResult result = scan_home();
  EXPECT_EQ(rels(result), (std::vector<std::string>{"f2.txt", "f3.txt"}));
  EXPECT_EQ(result.changed_files, 2u);
  EXPECT_EQ(result.new_files, 0u);
  EXPECT_EQ(result.total_files, 4u);
  // The totals also count unchanged files: four files of "same size", nine bytes each.
  EXPECT_EQ(result.total_bytes, 4u * 9u);
  EXPECT_EQ(progress_->value.title, "Looking for new and changed files");
}

TEST_F(ScanTest, NewChangedAndAFolderInTheWay) {
  test::write_test_file(src_ / "Docs/new.txt", "new");
  both("Docs/grown.txt", "old");
  // Rewrites only the source, so it now differs from its copy in size, five bytes against three.
  test::write_test_file(src_ / "Docs/grown.txt", "older");
  test::write_test_file(src_ / "Docs/clash", "file");
  fs::create_directories(backup_ / "Docs/clash");
  ScanResult result = scan_home();
  ASSERT_EQ(rels(result), (std::vector<std::string>{"Docs/clash", "Docs/grown.txt", "Docs/new.txt"}));
  // A folder standing where the copy should go is no earlier copy of the file, so "Docs/clash"
  // counts as new, not changed.
  for (const auto& item : result.copy) EXPECT_EQ(item.changed, item.rel == "Docs/grown.txt") << item.rel;
  // The sizes are those of the source files: "new", "older" and "file".
  EXPECT_EQ(result.copy_bytes, 3u + 5u + 4u);
  EXPECT_EQ(result.new_files, 2u);
}

TEST_F(ScanTest, OnlineOnlyFilesAreCopiedOnlyWhenFetching) {
  test::write_test_file(src_ / "cloud.docx", "12345");
  test::write_test_file(src_ / "local.txt", "1");
  set_online_only_probe([](const fs::path& p) { return p.filename() == "cloud.docx"; });
  ScanResult without = scan_home({.cloud_fetch = false});
  EXPECT_EQ(rels(without), std::vector<std::string>{"local.txt"});
  // A file left online still counts in the totals, 5 + 1 bytes, though it is not in the list to
  // copy.
  EXPECT_EQ(without.total_files, 2u);
  EXPECT_EQ(without.total_bytes, 6u);
  // From here the backup holds a shorter copy of the online-only file. Without fetching it must
  // not be reported missing, since its file still exists; with fetching it counts as changed,
  // three bytes against five.
  test::write_test_file(backup_ / "cloud.docx", "old");
  EXPECT_TRUE(scan_home({.cloud_fetch = false}).missing.empty());
  ScanResult with = scan_home({.cloud_fetch = true});
  EXPECT_EQ(with.fetch_files, 1u);
  EXPECT_EQ(with.fetch_bytes, 5u);
  auto cloud = std::find_if(with.copy.begin(), with.copy.end(), [](auto& i) { return i.rel == "cloud.docx"; });
  ASSERT_NE(cloud, with.copy.end());
  EXPECT_TRUE(cloud->online_only);
  EXPECT_TRUE(cloud->changed);
}

TEST_F(ScanTest, LinksAndSpecialFilesAreNeitherCopiedNorSeen) {
  test::write_test_file(dir_ / "elsewhere.txt", "x");
  // Neither create_symlink nor mkfifo makes parent folders, so the source has to exist first.
  fs::create_directories(src_);
  fs::create_symlink(dir_ / "elsewhere.txt", src_ / "link.txt");
  ASSERT_EQ(::mkfifo((src_ / "pipe").c_str(), 0600), 0);
  test::write_test_file(backup_ / "link.txt", "old copy");
  test::write_test_file(backup_ / "pipe", "old copy");
  ScanResult result = scan_home();
  EXPECT_TRUE(result.copy.empty());
  EXPECT_EQ(result.total_files, 0u);
  std::sort(result.missing.begin(), result.missing.end());
  // A link or pipe does not count as the file its copy was made from, so a regular copy of the
  // same name is reported as if its file were gone.
  EXPECT_EQ(result.missing, (std::vector<std::string>{"link.txt", "pipe"}));
}

// Names match as the backup drive matches them: this one tells case apart, so 'Notes.txt' is not
// the copy of 'notes.txt'.
TEST_F(ScanTest, MissingCopiesMatchNamesAsTheDriveDoesAndSkipJunkAndReservedFolders) {
  both("keep.txt", "k");
  test::write_test_file(src_ / "notes.txt", "n");
  test::write_test_file(backup_ / "Notes.txt", "n");
  test::write_test_file(backup_ / ".DS_Store", "finder");
  // "Older copies" and "Phones" are reserved at the top of the backup only: nothing below them is
  // reported here, while "Photos/Phones/b.jpg" is an ordinary copy and is.
  test::write_test_file(backup_ / "Older copies/2026-01-01 01.00 AM/old.txt", "o");
  test::write_test_file(backup_ / "Phones/Ann/IMG_1.JPG", "p");
  test::write_test_file(backup_ / "Photos/a.jpg", "a");
  test::write_test_file(backup_ / "Photos/Phones/b.jpg", "b");
  test::write_test_file(backup_ / "gone/deep/x.txt", "x");
  // The source must exist, though empty, for its copies to count as missing; a source that is not
  // found is skipped with a note.
  fs::create_directories(dir_ / "photos-src");
  ScanResult result = scan({{src_, "", std::nullopt}, {dir_ / "photos-src", "Photos", std::nullopt}});
  std::sort(result.missing.begin(), result.missing.end());
  EXPECT_EQ(result.missing,
            (std::vector<std::string>{"Notes.txt", "Photos/Phones/b.jpg", "Photos/a.jpg", "gone/deep/x.txt"}));
}

// The mark and the lock are the program's at the backup folder's top only. A user's file or folder
// of such a name below it is backed up and its copy counts like any other; one at the home
// folder's top would land on the program's own file, so it is left out and the run says so.
TEST_F(ScanTest, TheBackupsOwnNamesAreLeftOutOnlyAtTheBackupFoldersTop) {
  test::write_test_file(src_ / ".quorvale-backup-lock", "the user's file at the top");
  fs::create_directories(src_ / ".quorvale-backup-folder");
  test::write_test_file(src_ / "Docs/.quorvale-backup-lock", "a user's file");
  test::write_test_file(src_ / "Docs/.quorvale-backup-folder", "a user's old mark");
  test::write_test_file(src_ / "Docs/deeper/.quorvale-backup-lock/inside.txt", "in a folder of that name");
  // This is at the top of its own source but lands in "Photos", one level below the backup's top,
  // so it is copied like any other file.
  test::write_test_file(dir_ / "photos-src/.QUORVALE-BACKUP-LOCK", "in a named source");
  // The program's own two files have no counterpart that was backed up, yet they must not appear
  // among the missing copies; the same name below "Gone" must.
  test::write_test_file(backup_ / ".quorvale-backup-lock", "");
  test::write_test_file(backup_ / ".quorvale-backup-folder", "{}");
  test::write_test_file(backup_ / "Gone/.quorvale-backup-lock", "its source was deleted");
  ScanResult result = scan({{src_, "", std::nullopt}, {dir_ / "photos-src", "Photos", std::nullopt}});
  EXPECT_EQ(rels(result), (std::vector<std::string>{"Docs/.quorvale-backup-folder", "Docs/.quorvale-backup-lock",
                                                    "Docs/deeper/.quorvale-backup-lock/inside.txt",
                                                    "Photos/.QUORVALE-BACKUP-LOCK"}));
  EXPECT_EQ(result.missing, std::vector<std::string>{"Gone/.quorvale-backup-lock"});
  const std::string why = " was not backed up: Quorvale Backup keeps a file of its own by this name in the backup "
                          "folder. Rename it to back it up.";
  std::sort(result.notes.begin(), result.notes.end());
  // A folder of such a name gets the same note as a file, even when it is empty.
  EXPECT_EQ(result.notes, (std::vector<std::string>{(src_ / ".quorvale-backup-folder").string() + why,
                                                    (src_ / ".quorvale-backup-lock").string() + why}));
}

// Many missing files at once may mean a source that is not fully there, so their copies are held
// back and a note is given instead. The cases sit on both limits: 200 missing are reported even
// when nothing else is left, 201 of 402 are exactly half and still reported, 201 of 401 are more
// than half and held back.
TEST_F(ScanTest, MissingFilesGuard) {
  // missing, other backup files, reported
  const std::tuple<int, int, bool> cases[] = {{200, 0, true}, {201, 201, true}, {201, 200, false}};
  for (auto [missing, present, reported] : cases) {
    // A folder for each case, since files left from the case before would change the proportion.
    test::TempFolder dir;
    fs::path src = dir / "src", backup = dir / "backup";
    for (int i = 0; i < missing; ++i) test::write_test_file(backup / ("gone" + std::to_string(i)), "");
    for (int i = 0; i < present; ++i) {
      std::string name = "here" + std::to_string(i);
      test::write_test_file(src / name, "");
      test::write_test_file(backup / name, "");
      test::set_mtime_ms(src / name, 1700000000000);
      test::set_mtime_ms(backup / name, 1700000000000);
    }
    // With no file present the source has not been created yet, and it would be skipped as not
    // found instead of being compared.
    fs::create_directories(src);
    ScanResult result = scan_sources(backup, {{src, "", std::nullopt}}, {}, progress_);
    SCOPED_TRACE(std::to_string(missing) + " missing of " + std::to_string(missing + present));
    EXPECT_EQ(result.missing.size(), reported ? size_t(missing) : 0u);
    if (reported) {
      EXPECT_TRUE(result.notes.empty());
    } else {
      ASSERT_EQ(result.notes.size(), 1u);
      EXPECT_EQ(result.notes[0], src.string() + ": 201 files seem to be missing from this folder on the PC, so their "
                                               "copies in the backup were left as they are.");
    }
  }
}

TEST_F(ScanTest, LeftoverTemporaryCopiesAreDeletedUnlessAsked) {
  fs::create_directories(src_);
  test::write_test_file(src_ / "x.QUORVALE-COPY", "never copied");
  test::write_test_file(backup_ / "Docs/report.pdf.quorvale-copy", "half");
  test::write_test_file(backup_ / "Docs/report.pdf.QUORVALE-COPY", "other");
  // Leftovers are neither copied from the source nor reported missing in the backup, whether or
  // not they are to be deleted.
  ScanResult keep = scan_home({.remove_leftover_copies = false});
  EXPECT_TRUE(fs::exists(backup_ / "Docs/report.pdf.quorvale-copy"));
  EXPECT_TRUE(keep.copy.empty());
  EXPECT_TRUE(keep.missing.empty());
  // The default options delete leftovers, but only with the ending spelled in exactly this case:
  // the copy ending in capitals stays on disk.
  scan_home();
  EXPECT_FALSE(fs::exists(backup_ / "Docs/report.pdf.quorvale-copy"));
  EXPECT_TRUE(fs::exists(backup_ / "Docs/report.pdf.QUORVALE-COPY"));
}

// Also by another spelling: on a Mac ~/Dropbox is a link to the cloud folder, and the backup may be
// kept in one spelling while the other is backed up.
TEST_F(ScanTest, BackupFolderInsideTheSourceIsNotBackedUp) {
  const fs::path link = dir_ / "Dropbox";
  // The link is made before its target exists, which is allowed; the first write in the loop
  // creates src_. A source that is itself a link is followed, unlike a link met inside a source.
  fs::create_directory_symlink(src_, link);
  struct Case {
    const char* what;
    fs::path source, backup_folder;
  };
  for (const Case& c : {Case{"one spelling", src_, src_ / "My Backup"},
                        Case{"the source through the link", link, src_ / "My Backup"},
                        Case{"the backup through the link", src_, link / "My Backup"}}) {
    SCOPED_TRACE(c.what);
    test::write_test_file(src_ / "My Backup/old.txt", "o");
    test::write_test_file(src_ / "a.txt", "a");
    ScanResult result = scan_sources(c.backup_folder, {{c.source, "", std::nullopt}}, {}, progress_);
    EXPECT_EQ(rels(result), std::vector<std::string>{"a.txt"});
    // The scan still reads the folder as the backup: old.txt has no file in the source, so it is
    // missing. Were the folder also walked as a source, "My Backup/old.txt" would appear among the
    // copies.
    EXPECT_EQ(result.missing, std::vector<std::string>{"old.txt"});
  }
}

// Folder permissions hold back root only after it takes the identity of an ordinary user.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() : was_root_(::geteuid() == 0) {
    // Only the effective user changes, so the real one remains root and the destructor can switch
    // back. When the tests do not run as root, nothing is changed at either end.
    if (was_root_ && ::seteuid(65534) != 0) throw std::runtime_error("cannot drop privileges");
  }
  ~AsOrdinaryUser() {
    // A destructor must not throw, and going on without root's rights would affect the tests that
    // follow, so the process ends.
    if (was_root_ && ::seteuid(0) != 0) std::abort();
  }

 private:
  bool was_root_;
};

// A folder that could not be read is not a folder whose files were deleted: their copies stay
// where they are instead of being moved to the older copies.
TEST_F(ScanTest, CopiesBelowAFolderThatCannotBeReadAreNotMissing) {
  fs::path pics = dir_ / "pics";
  both("a.txt", "a");
  both("Shut/inner/b.txt", "b");     // cannot be listed
  both("Blind/c.txt", "c");          // listed, but what is in it cannot be examined
  test::write_test_file(pics / "p.jpg", "p");
  test::write_test_file(backup_ / "Pics/p.jpg", "p");  // a source that cannot be listed at all
  test::write_test_file(backup_ / "gone.txt", "g");
  // The ordinary user has to be able to pass through the temporary folder; otherwise everything
  // below it would be unreadable, not just the three folders under test.
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::permissions(src_ / "Shut", fs::perms::none);
  // Read without execute permission lets the names be listed but not examined, so c.txt is known
  // to be there while its size and time are not.
  fs::permissions(src_ / "Blind", fs::perms(0644));
  fs::permissions(pics, fs::perms::none);
  ScanResult result;
  {
    // Lives for the scan alone, so root's identity is back before the checks and before the
    // temporary folder is removed.
    AsOrdinaryUser ordinary;
    result = scan({{src_, "", std::nullopt}, {pics, "Pics", std::nullopt}}, {.remove_leftover_copies = false});
  }
  EXPECT_EQ(result.missing, std::vector<std::string>{"gone.txt"});
  std::sort(result.notes.begin(), result.notes.end());
  // "Blind" gets no note because it could be opened; its copy is simply not counted as missing.
  EXPECT_EQ(result.notes, (std::vector<std::string>{
                              pics.string() + ": could not open this folder (Permission denied (os error 13)).",
                              (src_ / "Shut").string() + ": could not open this folder (Permission denied (os error 13)).",
                          }));
}

TEST_F(ScanTest, AMissingSourceGivesOnlyItsNote) {
  test::write_test_file(src_ / "a.txt", "a");
  ScanResult result = scan({{dir_ / "nowhere", "Gone", std::nullopt}, {src_, "Src", std::nullopt}});
  EXPECT_EQ(result.notes, std::vector<std::string>{(dir_ / "nowhere").string() +
                                                   ": this folder was not found, so it was skipped this time."});
  EXPECT_EQ(rels(result), std::vector<std::string>{"Src/a.txt"});
}

// The top levels are compared on the calling thread and the rest is shared among threads, once
// the tree is deep enough (five levels) or a level holds enough folders (70). The answer must be
// what one thread walking depth first by name gives: new and changed files in its order, and every
// copy whose file is gone.
TEST_F(ScanTest, ATreeSplitAmongThreadsScansAsOneThreadWalksIt) {
  // The first shape is deep and narrow. The second reaches 2 × 35 = 70 folders on its second
  // level, the number that is enough by itself to split the work.
  const std::vector<int> shapes[] = {{3, 3, 3, 3, 3}, {2, 35, 1, 1, 1}};
  for (const std::vector<int>& shape : shapes) {
    // Files of the first shape would otherwise be counted again in the second.
    fs::remove_all(src_);
    fs::remove_all(backup_);
    const std::vector<std::string> folders = test::tree_folders(shape);
    std::vector<std::string> gone;
    for (const std::string& folder : folders) {
      test::write_test_file(src_ / rel_join(folder, "new.txt"), "new in " + folder);
      both(rel_join(folder, "same.txt"), "unchanged");
      test::write_test_file(src_ / rel_join(folder, "changed.txt"), "changed since");
      test::write_test_file(backup_ / rel_join(folder, "changed.txt"), "changed");
      // Each folder has three copies in the backup, of which one is gone. The missing ones can
      // pass 200, but at a third of all copies they stay under the half at which they would be
      // held back.
      test::write_test_file(backup_ / rel_join(folder, "gone.txt"), "gone");
      gone.push_back(rel_join(folder, "gone.txt"));
    }
    ScanResult result = scan_home();

    SCOPED_TRACE(std::to_string(folders.size()) + " folders");
    std::vector<std::string> expected, found;
    // The expected order is read from the disk by a separate walk in name order, leaving out the
    // unchanged files, and found is compared without sorting. The missing copies are sorted first,
    // so no order is required of them.
    for (const std::string& rel : test::files_in_name_order(src_))
      if (!rel.ends_with("same.txt")) expected.push_back(rel);
    for (const CopyItem& item : result.copy) {
      found.push_back(item.rel);
      EXPECT_EQ(item.changed, item.name() == "changed.txt") << item.rel;
      EXPECT_EQ(result.source(item), src_ / item.rel);
    }
    EXPECT_EQ(found, expected);
    std::sort(result.missing.begin(), result.missing.end());
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(result.missing, gone);
    EXPECT_EQ(result.total_files, 3 * folders.size());
    EXPECT_EQ(result.changed_files, folders.size());
  }
}

}  // namespace
}  // namespace qv
