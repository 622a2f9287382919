/*
 * Runs whole backup jobs on temporary folders and checks the files, the job's error and the run in
 * History against each other. A test prepares source files, lets backup() run to its end, then
 * reads the results; the newest run comes first in load_history(). To change something in mid-run,
 * a test holds the job before its first file or hooks the online-only probe, which the job calls
 * while it works. clock_ names the dated sets, so runs within one minute share a set. The fixture
 * reports ample free space unless a test replaces those functions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include "backup_fixture.h"
#include "engine/backup_folder/mark.h"
#include "common/json_record.h"
#include "common/local_time.h"
#include "engine/index/backup_index.h"
#include "engine/copy/copying.h"
#include "commands/destination_commands.h"
#include "engine/place/backup_sources.h"
#include "engine/restore/restore.h"
#include "engine/scan/scan.h"
#include "fakes/app/command_harness.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/reading/rebuild_after_changes.h"
#include "mac/online_only.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

using BackupJob = BackupFixture;

TEST_F(BackupJob, FirstBackupCopiesEverythingWithItsTimes) {
  write_test_file(src("a.txt"), "alpha");
  write_test_file(src("deep/er/b.txt"), "bravo!");
  write_test_file(src(".DS_Store"), "junk");
  // The half second at the end shows that the copy keeps milliseconds, not just whole seconds.
  set_mtime_ms(src("a.txt"), 1600000000500);
  Job job = backup();
  ASSERT_FALSE(job.error) << *job.error;
  EXPECT_EQ(copies_below(backup_folder_), (std::vector<std::string>{"Documents/a.txt", "Documents/deep/er/b.txt"}));
  // The folder carries its mark, which proves it a backup folder of this program.
  const auto mark = read_backup_folder_mark(backup_folder_);
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(mark->owner, this_backup_owner());
  EXPECT_EQ(read_test_file(copy("deep/er/b.txt")), "bravo!");
  EXPECT_EQ(mtime_ms(copy("a.txt")), 1600000000500);

  auto history = load_history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0].ok);
  EXPECT_EQ(history[0].message, "Finished");
  EXPECT_EQ(history[0].files_new, 2u);
  // "alpha" is 5 bytes and "bravo!" is 6, so 11 bytes in 2 files; the .DS_Store file counts in
  // neither figure.
  EXPECT_EQ(history[0].bytes_added, 11u);
  EXPECT_EQ(history[0].dest, drive_.string());
  EXPECT_EQ((*job.result)["files_new"], 2);
  Recent recent = load_recent();
  EXPECT_EQ(recent.dir, backup_folder_.string());
  EXPECT_EQ(recent.copied.size(), 2u);
  std::lock_guard lock(state_.progress->mutex);
  EXPECT_EQ(state_.progress->value.title, "Copying files");
  EXPECT_EQ(state_.progress->value.done, 11u);
  EXPECT_EQ(state_.progress->value.total, 11u);
}

TEST_F(BackupJob, NothingChangedCopiesNothing) {
  write_test_file(src("a.txt"), "alpha");
  date_back_below(source_);
  backup();
  Job job = backup();
  ASSERT_FALSE(job.error);
  auto run = load_history().at(0);
  EXPECT_EQ(run.message, "Finished");
  // A sum of zero leaves each of the three counts at zero. The unchanged file still counts in
  // total_files, so an idle run differs from one that found no files.
  EXPECT_EQ(run.files_new + run.files_changed + run.bytes_added, 0u);
  EXPECT_EQ(run.files_not_saved, 0u);
  EXPECT_EQ(run.total_files, 1u);
  EXPECT_TRUE(load_recent().copied.empty());
  EXPECT_FALSE(fs::exists(backup_folder_ / "Older copies"));
}

// No search needs to wait for a walk of the backup after it: the index is built again at its end.
TEST_F(BackupJob, TheIndexIsBuiltAgainWhenTheBackupEnds) {
  RebuildAfterChanges rebuild;
  write_test_file(src("letter.txt"), "dear");
  ASSERT_FALSE(backup().error);
  IndexHandle ready;
  // The new index may not be ready when the job ends, so the cache is polled. The search below
  // must then return this same handle, which shows that it used the finished index and did not
  // build another.
  ASSERT_TRUE(eventually([&] { return (ready = cached_backup_index()) != nullptr; }));
  EXPECT_EQ(ready->root, backup_folder_);
  ASSERT_EQ(ready->entries.size(), 1u);
  EXPECT_EQ(ready->rel(ready->entries.front()), "Documents/letter.txt");
  const auto searched = backup_index();
  ASSERT_TRUE(std::holds_alternative<IndexHandle>(searched));
  EXPECT_EQ(std::get<IndexHandle>(searched), ready);
}

TEST_F(BackupJob, ChangedFileKeepsTheOldCopyInTheDatedSet) {
  write_test_file(src("Taxes/report.pdf"), "v1");
  backup();
  write_test_file(src("Taxes/report.pdf"), "v2-longer");
  Job job = backup();
  ASSERT_FALSE(job.error);
  EXPECT_EQ(read_test_file(copy("Taxes/report.pdf")), "v2-longer");
  fs::path set = only_set();
  EXPECT_EQ(set.filename(), stamp_local(clock_));
  EXPECT_EQ(read_test_file(set / "Documents/Taxes/report.pdf"), "v1");
  EXPECT_EQ(load_history().at(0).files_changed, 1u);

  clock_ += 30;  // the same minute: the same set
  write_test_file(src("Taxes/report.pdf"), "v3-longest");
  backup();
  // The clock began at 1797000000, a multiple of 60, so 30 seconds more stay in the same minute
  // and the set is reused. It already holds v1 as report.pdf, so v2-longer gets a counter and v1
  // is not overwritten.
  EXPECT_EQ(read_test_file(set / "Documents/Taxes/report (2).pdf"), "v2-longer");
  EXPECT_EQ(read_test_file(copy("Taxes/report.pdf")), "v3-longest");
}

// The current copy is replaced only once its new copy is whole: whether the source goes away
// before it is read or the drive fills up while it is written.
TEST_F(BackupJob, AChangedFileWhoseNewCopyFailsKeepsItsCurrentCopy) {
  fs::path mount = dir_ / "Volumes/Small";
  SmallMount small(mount, "1m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  change_settings([&](Settings& s) { s.dest->root = mount.string(); });
  const fs::path folder = mount / "Quorvale Backup";
  write_test_file(src("report.txt"), "v1");
  write_test_file(src("z-last.txt"), "z");
  date_back_below(source_);
  ASSERT_FALSE(backup().error);

  // Gone between the scan and its copy.
  write_test_file(src("report.txt"), "v2, changed");
  // The scan has already put report.txt on its list when the job holds here, so removing it now
  // makes the copy fail and not the scan. z-last.txt is unchanged, which leaves report.txt as the
  // only file to copy.
  start_paused_at_first_file();
  fs::remove(src("report.txt"));
  resume();
  Job vanished = wait_for_end();
  // The end of the job shows in the shared state while its thread may still be returning. Joining
  // keeps that run from overlapping the next one.
  if (job_thread_.joinable()) job_thread_.join();
  EXPECT_FALSE(vanished.error);
  EXPECT_EQ(read_test_file(folder / "Documents/report.txt"), "v1");
  EXPECT_EQ(copies_below(folder), (std::vector<std::string>{"Documents/report.txt", "Documents/z-last.txt"}));

  // Bigger than the whole drive: the write fails part of the way.
  write_test_file(src("report.txt"), std::string(2 << 20, 'x'));
  // The fixture still reports 2 TB free, so the room check passes and the 2 MiB file fails only
  // while it is written to the 1 MiB drive. The current copy must survive that, with no partial
  // file beside it.
  Job full = backup();
  EXPECT_EQ(full.error, "The backup drive is full.");
  EXPECT_EQ(read_test_file(folder / "Documents/report.txt"), "v1");
  EXPECT_EQ(copies_below(folder), (std::vector<std::string>{"Documents/report.txt", "Documents/z-last.txt"}));
}

// A cloud folder in ~/Library, which the whole user folder's backup skips, is copied once added.
TEST_F(BackupJob, AFolderInAPlaceTheBackupSkipsIsCopiedOnceAdded) {
  const fs::path home = home_.home(), dropbox = home / "Library/CloudStorage/Dropbox";
  write_test_file(home / "Documents/letter.txt", "dear ann");
  write_test_file(home / "Library/Preferences/app.plist", "settings");
  write_test_file(dropbox / "Trip/notes.txt", "notes");
  change_settings([&](Settings& s) {
    s.mode = "all";
    s.extra = {dropbox.string()};
  });
  ASSERT_FALSE(backup().error);
  // Library/Preferences/app.plist is missing from the list: adding the Dropbox folder brings in
  // that folder alone, under its own last name, and leaves the rest of Library skipped.
  EXPECT_EQ(copies_below(backup_folder_), (std::vector<std::string>{"Documents/letter.txt", "Dropbox/Trip/notes.txt"}));
}

TEST_F(BackupJob, DeletedFileMovesAndEmptyFoldersGo) {
  write_test_file(src("keep.txt"), "k");
  write_test_file(src("a/b/c.txt"), "c");
  backup();
  fs::remove_all(src("a"));
  backup();
  EXPECT_FALSE(fs::exists(copy("a")));
  EXPECT_EQ(read_test_file(only_set() / "Documents/a/b/c.txt"), "c");

  // With the last file gone, the emptied Documents folder goes too; copy("") is the path of that
  // folder. The removal of empty folders must stop there and leave the backup folder itself.
  fs::remove(src("keep.txt"));
  backup();
  EXPECT_FALSE(fs::exists(copy("")));
  EXPECT_TRUE(fs::is_directory(backup_folder_));
}

TEST_F(BackupJob, LeftoverTemporaryCopyIsDeleted) {
  made_by_an_earlier_backup();
  write_test_file(src("a.txt"), "a");
  // The leftover lies beside the place of the real copy. A list of just a.txt at the end shows
  // that it was neither kept nor taken for a file of the user's.
  write_test_file(copy("a.txt.quorvale-copy"), "half of an old copy");
  backup();
  EXPECT_EQ(copies_below(backup_folder_), std::vector<std::string>{"Documents/a.txt"});
}

// Names as long as the file system allows: the temporary copy and a second older copy of the same
// minute get names that fit, and a leftover temporary copy of such a file is still cleaned up.
TEST_F(BackupJob, FilesWithNamesAtTheLengthLimitAreBackedUp) {
  const std::string ascii = std::string(251, 'n') + ".jpg";
  // The letter takes two bytes in UTF-8, so the loop stops at 125 letters, or 250 bytes, and the
  // ending makes 254. Shortening such a name has to respect whole letters, as a cut at an odd byte
  // would split one.
  std::string accented;
  while (accented.size() + 2 <= 250) accented += "\u00e9";
  accented += ".txt";
  ASSERT_EQ(ascii.size(), 255u);
  write_test_file(src(ascii), "v1");
  write_test_file(src("Deep/" + accented), "accents");
  date_back_below(source_);
  Job job = backup();
  ASSERT_FALSE(job.error) << *job.error;
  EXPECT_EQ(load_history().at(0).problems, std::vector<std::string>{});
  EXPECT_EQ(read_test_file(copy(ascii)), "v1");
  EXPECT_EQ(read_test_file(copy("Deep/" + accented)), "accents");

  write_test_file(src(ascii), "v2-longer");
  date_back_below(source_);
  backup();
  clock_ += 30;  // the same minute: the same set, so the second older copy needs a counter
  write_test_file(src(ascii), "v3-longest");
  date_back_below(source_, 5);
  backup();
  EXPECT_EQ(load_history().at(0).problems, std::vector<std::string>{});
  EXPECT_EQ(read_test_file(copy(ascii)), "v3-longest");
  std::vector<std::string> older = files_below(only_set() / "Documents");
  ASSERT_EQ(older.size(), 2u);
  // The plain name already has 255 bytes, and " (2)" would make it 259, so the name has to be
  // shortened before the counter goes in.
  for (const auto& name : older) EXPECT_LE(name.size(), 255u);

  // The name comes from temp_copy_name because adding the 14 bytes of ".quorvale-copy" to 254
  // would give 268, more than a name may have. The cleanup has to recognise the shortened form as
  // well.
  write_test_file(copy("Deep/" + temp_copy_name(accented)), "half of an old copy");
  backup();
  EXPECT_EQ(files_below(copy("Deep")), std::vector<std::string>{accented});

  // And it comes back alone, byte for byte, under its own name.
  const fs::path into = dir_ / "Restores";
  ASSERT_EQ(start_restore_job(state_.job, state_.progress, copy(ascii).string(), ascii, into.string()), std::nullopt);
  Job restored = wait_for_end();
  ASSERT_TRUE(restored.result) << restored.error.value_or("");
  // The job reports the folder it restored into, which lies one level below the folder asked for,
  // so the path is taken from the result and not built here.
  const fs::path folder = (*restored.result)["dest"].get<std::string>();
  EXPECT_EQ(folder.parent_path(), into);
  EXPECT_EQ(files_below(folder), std::vector<std::string>{ascii});
  EXPECT_EQ(read_test_file(folder / ascii), "v3-longest");
}

// While a scan runs, the page's rename is refused; a folder moved by hand is not made again (a new
// empty folder under the old name would get a second copy of everything); and a drive pulled out,
// its empty mount point left behind, is told as unplugged.
TEST_F(BackupJob, TheBackupFolderChangedDuringTheScan) {
  write_test_file(src("a.txt"), "a");
  date_back_below(source_);
  backup();
  write_test_file(src("b.txt"), "b");
  date_back_below(source_);
  // Runs the change once, from inside the backup, on the first call of the probe. The exchange
  // empties the shared function before it runs, so later calls only answer that a file is not
  // online only. The function sits behind a shared_ptr so that copies of the probe share that one
  // state. The probe is removed afterwards to leave later backups alone, and the job's error comes
  // back, empty when there is none.
  const auto during_scan = [&](std::function<void()> change) {
    auto once = std::make_shared<std::function<void()>>(std::move(change));
    set_online_only_probe([once](const fs::path&) {
      if (auto change = std::exchange(*once, nullptr)) change();
      return false;
    });
    Job job = backup();
    set_online_only_probe({});
    return job.error.value_or("");
  };

  // The change here is a refused rename, so the backup has to finish with an empty error and copy
  // b.txt as if nothing had been asked.
  EXPECT_EQ(during_scan([&] {
              EXPECT_EQ(rename_backup_folder("Renamed", state_.job).message,
                        "A backup is running. Rename the backup folder when it has finished.");
            }),
            "");
  EXPECT_EQ(copies_below(backup_folder_), (std::vector<std::string>{"Documents/a.txt", "Documents/b.txt"}));

  write_test_file(src("c.txt"), "c");
  EXPECT_EQ(during_scan([&] { fs::rename(backup_folder_, drive_ / "Renamed"); }),
            "The backup folder " + backup_folder_.string() +
                " was moved or renamed while the backup ran. Click Back up now to try again.");
  EXPECT_FALSE(fs::exists(backup_folder_));

  // Puts the folder back for the third case. The failed run did not copy c.txt, so there is again
  // a new file waiting for the backup.
  fs::rename(drive_ / "Renamed", backup_folder_);
  EXPECT_EQ(during_scan([&] {
              fs::rename(drive_, dir_ / "pulled out");
              fs::create_directories(drive_);
            }),
            "The backup drive was unplugged or can't be reached.");
  // Anything written now would land in the plain folder left at the mount point and not on the
  // drive, so that folder has to stay empty.
  EXPECT_TRUE(fs::is_empty(drive_));
  EXPECT_FALSE(load_history().front().ok);
}

TEST_F(BackupJob, AFolderInTheWayIsANoteAndTheRestGoesOn) {
  made_by_an_earlier_backup();
  write_test_file(src("clash"), "file now");
  write_test_file(src("fine.txt"), "fine");
  // A .DS_Store in the backup is not treated as a deleted file, so it is not moved away and its
  // folder is not removed as empty. The new file "clash" therefore finds a folder in its place and
  // cannot be put there.
  write_test_file(copy("clash/.DS_Store"), "never missing, so the folder stays");
  Job job = backup();
  ASSERT_FALSE(job.error);
  auto run = load_history().at(0);
  EXPECT_EQ(run.files_new, 1u);
  ASSERT_EQ(run.problems.size(), 1u);
  EXPECT_TRUE(run.problems[0].starts_with(copy("clash").string() + ": could not finish the copy (")) << run.problems[0];
  EXPECT_EQ(run.message, "Finished, with 1 note");
  EXPECT_EQ(run.files_not_saved, 1u);
  EXPECT_EQ(copies_below(backup_folder_), (std::vector<std::string>{"Documents/clash/.DS_Store", "Documents/fine.txt"}));
}

// A source that cannot be read by the time it is copied is named in its note by its own path; the
// files beside it are copied.
TEST_F(BackupJob, ASourceThatTurnsUnreadableIsNamedInItsNote) {
  const struct {
    bool online_only;
    std::string sentence;
  } cases[] = {{false, ": could not be read, it may be open in a program ("},
               {true, ": this file is kept online only and could not be downloaded to copy it. "}};
  // Both rounds swap the file for a pipe and differ only in the probe's answer, which picks the
  // sentence. Numbered names give each round its own new files. In the second round gone0.txt is a
  // pipe from the start, and the single problem expected shows that it adds no note.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const fs::path gone = src("deep/er/gone" + std::to_string(i) + ".txt");
    write_test_file(gone, "soon a pipe");
    write_test_file(src("deep/er/fine" + std::to_string(i) + ".txt"), "fine");
    set_online_only_probe([&](const fs::path& path) {
      if (path != gone) return false;
      EXPECT_TRUE(fs::remove(path));
      // Opening a pipe for reading normally waits until someone opens it for writing, and no one
      // does here. The job has to end with a note and must not hang on it.
      EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
      return cases[i].online_only;
    });
    Job job = backup();
    set_online_only_probe({});
    ASSERT_FALSE(job.error) << *job.error;
    const auto run = load_history().at(0);
    EXPECT_EQ(run.files_new, 1u);
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_TRUE(run.problems[0].starts_with(gone.string() + cases[i].sentence)) << run.problems[0];
    EXPECT_TRUE(fs::exists(copy("deep/er/fine" + std::to_string(i) + ".txt")));
    EXPECT_FALSE(fs::exists(copy("deep/er/gone" + std::to_string(i) + ".txt")));
  }
}

// Folders are copied side by side; their notes still read in the order of the scan, and the
// recent files are all the files copied.
TEST_F(BackupJob, NotesOfManyFoldersFollowTheScan) {
  made_by_an_earlier_backup();
  for (int i = 0; i < 12; ++i) {
    const std::string folder = "f" + std::to_string(i);
    write_test_file(src(folder + "/clash"), "file now");
    write_test_file(src(folder + "/fine.txt"), "fine");
    write_test_file(copy(folder + "/clash/.DS_Store"), "never missing, so the folder stays");
  }
  // The expected order comes from a scan of the same sources made before the backup, so the test
  // does not assume how folders such as f2 and f10 are sorted.
  const ScanResult planned = scan_sources(backup_folder_, backup_sources(load_settings()), {}, new_progress());
  std::vector<std::string> clashes, fine;
  // copy() adds "Documents/" itself, so that prefix is cut from the scan's path first:
  // "Documents/f3/clash" becomes "f3/clash" and then the full path of its place in the backup.
  for (const CopyItem& item : planned.copy)
    (item.rel.ends_with("clash") ? clashes : fine).push_back(copy(item.rel.substr(std::string("Documents/").size())).string());
  ASSERT_EQ(clashes.size(), 12u);

  Job job = backup();
  ASSERT_FALSE(job.error) << *job.error;
  const auto run = load_history().at(0);
  EXPECT_EQ(run.files_new, 12u);
  ASSERT_EQ(run.problems.size(), 12u);
  for (size_t i = 0; i < clashes.size(); ++i)
    EXPECT_TRUE(run.problems[i].starts_with(clashes[i] + ": could not finish the copy (")) << run.problems[i];
  std::vector<std::string> recent;
  for (const auto& rel : load_recent().copied) recent.push_back((backup_folder_ / rel).string());
  // Folders copied side by side finish in no fixed order, so both lists are sorted and only their
  // contents are compared. The notes above are compared one by one, because their order is
  // promised.
  std::sort(recent.begin(), recent.end());
  std::sort(fine.begin(), fine.end());
  EXPECT_EQ(recent, fine);
}

TEST_F(BackupJob, PausedJobCopiesNothingUntilResumed) {
  write_test_file(src("big.bin"), std::string(3 << 20, 'x'));
  start_paused_at_first_file();
  // Gives a job that ignored the pause time to copy something, which the checks below would then
  // see.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  {
    // The lock ends with this block because resume() takes the same mutex, and locking it twice on
    // one thread would hang the test.
    std::lock_guard lock(state_.progress->mutex);
    EXPECT_EQ(state_.progress->value.done, 0u);
    EXPECT_EQ(state_.progress->value.current, "big.bin");
  }
  EXPECT_EQ(copies_below(backup_folder_), std::vector<std::string>{});
  EXPECT_EQ(start_backup_job(state_.job, state_.progress, env_), "A backup or restore is already running.");
  resume();
  Job job = wait_for_end();
  EXPECT_FALSE(job.error);
  EXPECT_EQ(copies_below(backup_folder_), std::vector<std::string>{"Documents/big.bin"});
  // The start refused while the job was paused leaves no run of its own; only the job that ran is
  // in History.
  EXPECT_EQ(load_history().size(), 1u);
}

// Free space that grows by what each deleted set held, as a real drive's would.
struct ScriptedSpace {
  fs::path older;
  uint64_t free_at_start = 0;
  uint64_t per_set = 0;
  size_t sets_at_start = 0;
  // Counts the sets still on disk at each call, so free space rises as the job deletes them: with
  // 3 at the start and 1 left, two sets' worth is added. There must not be more sets than at the
  // start, as the unsigned subtraction would wrap.
  VolumeSpace operator()(const std::string&) const {
    size_t left = 0;
    for (auto it = fs::directory_iterator(older); it != fs::directory_iterator(); ++it) ++left;
    return VolumeSpace{1'000'000'000'000, free_at_start + per_set * (sets_at_start - left)};
  }
};

class Pruning : public BackupFixture {
 protected:
  void SetUp() override {
    write_test_file(src("new.txt"), "12345");
    // The sets are made out of date order, so the job has to find the oldest, 2025-12-01 09.00 PM,
    // by the date in its name and not by when its folder was made.
    for (auto name : {"2026-01-03 10.00 AM", "2025-12-01 09.00 PM", "2026-02-01 08.00 AM"})
      write_test_file(backup_folder_ / "Older copies" / name / "old.bin", std::string(kSetBytes, 'o'));
  }
  void script(uint64_t short_by) {
    // short_by is how many bytes are missing before anything is deleted. Each deleted set gives
    // back 16384 of them.
    ScriptedSpace space{backup_folder_ / "Older copies", kNeed - short_by, kSetBytes, 3};
    env_.volume_space = [space](const std::string& root) { return std::optional(space(root)); };
    env_.dest_space = [space](const Dest& dest) { return std::optional(space(dest.root)); };
  }
  std::vector<std::string> sets_left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backup_folder_ / "Older copies"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static constexpr uint64_t kSetBytes = 16384;
  // The 5 bytes of new.txt plus the 512 MiB that must stay free.
  static constexpr uint64_t kNeed = 5 + 536870912;
};

TEST_F(Pruning, DeletesOldestSetsUntilThereIsRoom) {
  // Short by 32768 bytes, which two sets give back exactly. Free space equal to the need is
  // enough, so the third and newest set stays.
  script(2 * kSetBytes);
  Job job = backup();
  ASSERT_FALSE(job.error) << *job.error;
  EXPECT_EQ(sets_left(), std::vector<std::string>{"2026-02-01 08.00 AM"});
  auto run = load_history().at(0);
  EXPECT_EQ(run.message, "Finished, with 1 note");
  EXPECT_EQ(run.problems.at(0),
            "Backup Drive was getting full, so the oldest 2 sets of older copies in \"Older copies\" were removed to "
            "make room. Your current files are all there.");
}

TEST_F(Pruning, OneSetIsNamedAsOne) {
  // One missing byte already costs a whole set, and no more than one: the 16384 bytes it frees
  // cover the gap.
  script(1);
  backup();
  EXPECT_EQ(sets_left().size(), 2u);
  EXPECT_NE(load_history().at(0).problems.at(0).find("the oldest set of older copies in"), std::string::npos);
}

TEST_F(Pruning, DeletesNothingWhenEvenAllSetsWouldNotMakeRoom) {
  // Short by 49153 bytes while all three sets hold 49152. One byte would still be missing, so the
  // job must work this out before it deletes any set. The sentence shows the gap as 49 KB and
  // rounds the 5 bytes to copy up to 1 KB.
  script(3 * kSetBytes + 1);
  Job job = backup();
  ASSERT_TRUE(job.error);
  EXPECT_EQ(*job.error, "Backup Drive does not have room for this backup. It needs about 49 KB more: 1 KB to copy and "
                        "537 MB kept free, while the drive has 537 MB free. Use a bigger drive, or email Quorvale at "
                        QV_SUPPORT_ADDRESS " for help.");
  EXPECT_EQ(sets_left().size(), 3u);
  EXPECT_FALSE(fs::exists(copy("new.txt")));
  auto run = load_history().at(0);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.message, *job.error);
}

TEST_F(Pruning, FreeSpaceThatCannotBeMeasuredDeletesNothing) {
  script(2 * kSetBytes);
  auto measured_once = std::make_shared<bool>(false);
  // Only the first measurement succeeds; exchange turns the flag on and later calls give no value.
  // The earlier function is copied into the capture first, because the assignment replaces it.
  // Since the job cannot confirm what a deletion would gain, all three sets have to stay.
  env_.volume_space = [space = env_.volume_space, measured_once](const std::string& root) {
    if (std::exchange(*measured_once, true)) return std::optional<VolumeSpace>();
    return space(root);
  };
  Job job = backup();
  ASSERT_TRUE(job.error);
  EXPECT_NE(job.error->find("does not have room for this backup"), std::string::npos) << *job.error;
  EXPECT_EQ(sets_left().size(), 3u);
}

// "More" in the room sentence is the shortfall: the copy and the 512 MiB kept free, less the free
// space; the sentence names both parts, so its figures add up beside the drive's free space.
TEST_F(BackupJob, TheRoomSentenceNamesWhatIsMissing) {
  struct Case {
    uint64_t copy_bytes;
    uint64_t free;
    const char* sentence;
  };
  // The kept part is 536870912 bytes. In the first case 1000 + 536870912 - 402000000 = 134871912,
  // told as 135 MB; in the second 428000000 + 536870912 - 734000000 = 230870912, told as 231 MB;
  // in the third the result is 1402870912, told as 1.4 GB.
  const Case cases[] = {
      {1'000, 402'000'000, "It needs about 135 MB more: 1 KB to copy and 537 MB kept free, while the drive has 402 MB free."},
      {428'000'000, 734'000'000, "It needs about 231 MB more: 428 MB to copy and 537 MB kept free, while the drive has 734 MB free."},
      {1'600'000'000, 734'000'000, "It needs about 1.4 GB more: 1.6 GB to copy and 537 MB kept free, while the drive has 734 MB free."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    // A sparse file: the scan counts its size, and nothing is copied before the room check.
    std::ofstream(src("big.bin")).close();
    fs::resize_file(src("big.bin"), c.copy_bytes);
    env_.volume_space = [free = c.free](const std::string&) { return std::optional(VolumeSpace{4'000'000'000, free}); };
    env_.dest_space = [free = c.free](const Dest&) { return std::optional(VolumeSpace{4'000'000'000, free}); };
    Job job = backup();
    ASSERT_TRUE(job.error);
    EXPECT_NE(job.error->find(std::string("Backup Drive does not have room for this backup. ") + c.sentence),
              std::string::npos)
        << *job.error;
  }
}

TEST_F(BackupJob, FullDriveEndsTheJob) {
  fs::path mount = dir_ / "Volumes/Small";
  SmallMount small(mount, "1m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  change_settings([&](Settings& s) { s.dest->root = mount.string(); });
  // Each file has 614400 bytes and the drive 1048576, so a second one cannot fit. The fixture's
  // figure of 2 TB free lets the job pass its room check and meet the full drive while writing.
  for (auto name : {"one.bin", "two.bin", "three.bin"}) write_test_file(src(name), std::string(600 * 1024, 'f'));
  Job job = backup();
  ASSERT_TRUE(job.error);
  EXPECT_EQ(*job.error, "The backup drive is full.");
  auto run = load_history().at(0);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.message, "The backup drive is full.");
  for (const auto& rel : files_below(mount)) EXPECT_FALSE(rel.ends_with(".quorvale-copy")) << rel;
}

// What a failed run found out belongs to its place: the size it left behind is measured again, and
// its sentence is not told of another drive picked since.
TEST_F(BackupJob, FactsOfAFullDriveStayWithIt) {
  fs::path mount = dir_ / "Volumes/Small";
  SmallMount small(mount, "1m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  change_settings([&](Settings& s) { s.dest->root = mount.string(); });
  fs::create_directories(mount / "Quorvale Backup");
  CommandHarness commands;
  // The overview once the backup folder's size it asked for is measured.
  const auto overview = [&] {
    nlohmann::ordered_json facts;
    // The size is measured apart from the command, so the overview is asked again until it no
    // longer says that it is measuring.
    EXPECT_TRUE(eventually([&] {
      facts = commands.call("overview").value;
      return facts["dest"]["used_measuring"] == false;
    }));
    return facts;
  };
  EXPECT_EQ(overview()["dest"]["used"], 0);

  for (auto name : {"one.bin", "two.bin", "three.bin"}) write_test_file(src(name), std::string(600 * 1024, 'f'));
  ASSERT_EQ(backup().error, "The backup drive is full.");
  auto small_facts = overview();
  // At least one whole file of 600 KiB fits before the drive is full. An answer of 0 here would be
  // the size measured before the failed run.
  EXPECT_GE(small_facts["dest"]["used"].get<uint64_t>(), 600u * 1024);
  EXPECT_EQ(small_facts["last"]["message"], "The backup drive is full.");
  EXPECT_EQ(small_facts["warnings"].back()["kind"], "last_failed");

  change_settings([](Settings&) {});  // back to the big drive
  auto big_facts = overview();
  EXPECT_TRUE(big_facts["last"].is_null()) << big_facts["last"];
  // Searches the whole answer as text, so the old sentence cannot turn up among the warnings or in
  // another field either.
  EXPECT_EQ(big_facts.dump().find("drive is full"), std::string::npos) << big_facts["warnings"];
  ASSERT_EQ(backup().error, std::nullopt);
  EXPECT_EQ(overview()["last"]["ok"], true);
}

TEST_F(BackupJob, ReadOnlyDriveEndsTheJobInsteadOfNotingEveryFile) {
  fs::path mount = dir_ / "Volumes/Locked";
  SmallMount small(mount, "4m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root here";
  change_settings([&](Settings& s) { s.dest->root = mount.string(); });
  write_test_file(src("a.txt"), "a");
  // The first backup runs while the drive can still be written to, so the later failure comes from
  // the lock and not from a missing backup folder. Two new files then have to give one error, not
  // two notes.
  ASSERT_FALSE(backup().error);
  ASSERT_TRUE(small.remount_read_only());
  write_test_file(src("b.txt"), "b");
  write_test_file(src("c.txt"), "c");
  Job job = backup();
  ASSERT_TRUE(job.error);
  EXPECT_EQ(*job.error,
            "Backup Drive is locked (read-only), so nothing could be saved on it. Unlock it, then click Back up now.");
  EXPECT_FALSE(load_history().at(0).ok);
}

TEST_F(BackupJob, ALinkInTheBackupNeverLeadsOutside) {
  made_by_an_earlier_backup();
  write_test_file(src("a.txt"), "a");
  write_test_file(src("Work/b.txt"), "b");
  write_test_file(dir_ / "outside/x.txt", "not part of the backup");
  fs::create_directories(backup_folder_);
  // Followed blindly, this link would turn Documents/a.txt into outside/a.txt and create
  // outside/Work. The job refuses to use it as a folder, so both files become notes while the run
  // itself ends without an error.
  fs::create_symlink(dir_ / "outside", backup_folder_ / "Documents");
  Job job = backup();
  ASSERT_FALSE(job.error);
  EXPECT_EQ(files_below(dir_ / "outside"), std::vector<std::string>{"x.txt"});
  EXPECT_FALSE(fs::exists(dir_ / "outside/Work"));
  auto run = load_history().at(0);
  EXPECT_EQ(run.files_new, 0u);
  EXPECT_EQ(run.files_not_saved, 2u);
  ASSERT_EQ(run.problems.size(), 2u);
  EXPECT_TRUE(run.problems[0].starts_with((backup_folder_ / "Documents").string() + ": could not make the folder ("));
}

TEST_F(BackupJob, UnpluggedDriveEndsTheJobAndLeavesNoTemporaryFile) {
  write_test_file(src("a.bin"), std::string(2 << 20, 'a'));
  write_test_file(src("b.bin"), "b");
  start_paused_at_first_file();
  // Removes the whole drive folder while the job waits with its file list ready. After resume()
  // the job must not create the missing path again, which the check that drive_ does not exist
  // confirms.
  fs::remove_all(drive_);
  resume();
  Job job = wait_for_end();
  ASSERT_TRUE(job.error);
  EXPECT_EQ(*job.error, "The backup drive was unplugged or can't be reached.");
  EXPECT_FALSE(fs::exists(drive_));
  EXPECT_FALSE(load_history().at(0).ok);
}

TEST_F(BackupJob, FailuresBeforeCopyingAreSentences) {
  change_settings([](Settings& s) { s.dest.reset(); });
  EXPECT_EQ(backup().error, "Pick where to keep the backup first.");

  change_settings([](Settings& s) { s.extra = {"/no/such/folder"}; });
  EXPECT_EQ(backup().error, "Nothing is picked to back up. Pick folders in What to back up.");

  change_settings([](Settings&) {});
  // No value means that the drive cannot be found. This stays in place for the network case below,
  // where only the kind and label change, so the same failure gets a different sentence.
  env_.dest_space = [](const Dest&) { return std::optional<VolumeSpace>(); };
  EXPECT_EQ(backup().error, "Backup Drive is not plugged in. Plug it in and click Back up now.");
  change_settings([](Settings& s) {
    s.dest->kind = "network";
    s.dest->label = "NAS";
  });
  EXPECT_EQ(backup().error,
            "NAS can't be reached. Check that the NAS or PC is turned on and on the same network as this PC. Then "
            "click Back up now.");
  // Each of the four refusals is kept as a run, even though none of them reached the copying.
  EXPECT_EQ(load_history().size(), 4u);
}

TEST_F(BackupJob, AnythingThrownBecomesAFailedRun) {
  // An exception that left a thread's function would end the whole program, so the job has to
  // catch it, put its text into the error and clear the running mark.
  env_.dest_space = [](const Dest&) -> std::optional<VolumeSpace> { throw std::runtime_error("boom"); };
  Job job = backup();
  EXPECT_FALSE(job.running);
  EXPECT_EQ(job.error, "The backup stopped because of an unexpected problem (boom).");
  EXPECT_FALSE(load_history().at(0).ok);
}

TEST_F(BackupJob, PhonesAndEjectComeAfterTheFiles) {
  write_test_file(src("a.txt"), "a");
  change_settings([](Settings& s) {
    s.eject_after = true;
    PhoneSetting ann, old;
    ann.key = "mac-1";
    ann.name = "Ann's iPhone";
    ann.on = true;
    old.key = "mac-2";
    old.name = "Old";
    old.on = true;
    PhoneSetting away = ann;
    away.key = "mac-3";
    s.phones = {ann, old, away};
  });
  std::vector<std::string> copied;
  // The phones arrive in the opposite order to the settings, and mac-3 is not among them. Each
  // setting therefore has to find its phone by key and not by position.
  env_.phones.connected_phones = [] {
    ConnectedPhone old, ann;
    old.id = "2";
    old.key = "mac-2";
    ann.id = "1";
    ann.key = "mac-1";
    return std::vector<ConnectedPhone>{old, ann};
  };
  env_.phones.copy_phone_into_backup = [&](const fs::path& folder, const PhoneSetting& setting,
                                           const ConnectedPhone& phone, const SharedProgress&) {
    EXPECT_EQ(folder, backup_folder_);
    // Thrown before anything is recorded, so this phone leaves no entry in copied. Its failure
    // must stay with the phone: the job goes on, ends without an error and still ejects the drive.
    if (setting.key == "mac-2") throw std::runtime_error("unplugged");
    copied.push_back(setting.key + "/" + phone.id);
    PhoneRun run;
    run.name = setting.name;
    run.files = 3;
    return run;
  };
  std::string ejected;
  env_.eject_drive = [&](const std::string& root) {
    ejected = root;
    return true;
  };
  Job job = backup();
  ASSERT_FALSE(job.error);
  EXPECT_EQ(copied, std::vector<std::string>{"mac-1/1"});
  EXPECT_EQ(ejected, drive_.string());
  auto run = load_history().at(0);
  EXPECT_TRUE(run.ejected);
  // The runs follow the order of the settings, Ann's phone first and then the one that failed. The
  // phone that is not connected gets no run at all, so there are two and not three.
  ASSERT_EQ(run.phones.size(), 2u);
  EXPECT_EQ(run.phones[0].files, 3u);
  EXPECT_EQ(run.phones[1].problem, "The copy stopped because of an unexpected problem (unplugged).");

  change_settings([](Settings& s) {
    s.eject_after = true;
    s.dest->kind = "network";
  });
  // Cleared so that the path from the first run cannot pass for a new call. With a network
  // destination eject_drive must not be called, even though eject_after is on.
  ejected.clear();
  backup();
  EXPECT_EQ(ejected, "");
  EXPECT_FALSE(load_history().at(0).ejected);
}

}  // namespace
}  // namespace qv::test
