/*
 * Restores single files, folders and a whole backup from a fixture and checks what comes back,
 * what is refused and what counts as failed. The job tests share an AppState's job and progress
 * with the running restore; restore_and_wait returns the finished Job, and files_below reads the
 * folder named by its "dest" into a map, so that an extra file fails a comparison as a missing one
 * does. Some refusals come straight from start_restore_job, others as the job's error, while a
 * single file that can't be copied only raises "failed" and adds a progress error. Tests that read
 * job or progress directly hold its mutex.
 */
#include "engine/restore/restore.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>

#include <gtest/gtest.h>

#include "common/local_time.h"
#include "common/text.h"
#include "engine/find/backup_path.h"
#include "engine/find/browse.h"
#include "engine/find/file_finder.h"
#include "engine/restore/restore_folder.h"
#include "fakes/app/job_wait.h"
#include "fakes/reading/backup_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::BackupFixture;

// Starts a restore and waits for its outcome.
Job restore_and_wait(const AppState& state, const std::string& path, const std::string& name,
                     std::optional<std::string> into = std::nullopt) {
  const auto refusal = start_restore_job(state.job, state.progress, path, name, std::move(into));
  // What is streamed after the check is evaluated only when the check fails, so *refusal is read
  // only when there is a refusal.
  EXPECT_FALSE(refusal) << *refusal;
  // A job that does not end in time gives a test failure and an empty Job, whose missing result
  // then stops callers that assert on it.
  if (auto job = test::wait_for_job_end(state.job)) return *job;
  ADD_FAILURE() << "the restore did not end";
  return {};
}

// Every regular file below a folder with its bytes, by relative path.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files get in, so an empty folder leaves no trace in the map and has to be
    // looked for separately.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = test::read_test_file(entry.path());
  }
  return files;
}

TEST(Restore, AFileGoesIntoADatedFolderOnTheDesktop) {
  BackupFixture fixture;
  const AppState state = new_app_state();
  const Job job = restore_and_wait(state, fixture.backup_text() + "/Documents/report.pdf", "report.pdf");
  ASSERT_FALSE(job.error) << *job.error;
  ASSERT_TRUE(job.result);
  EXPECT_EQ(job.kind, "restore");
  const fs::path dest = (*job.result)["dest"].get<std::string>();
  EXPECT_EQ(dest.parent_path(), fixture.home() / "Desktop");
  // The folder's name ends in a date stamp that differs from run to run, so only the start of the
  // year is compared.
  EXPECT_TRUE(dest.filename().string().starts_with("Restored report.pdf 20")) << dest;
  EXPECT_EQ(files_below(dest), (std::map<std::string, std::string>{{"report.pdf", "report, current"}}));
  EXPECT_EQ((*job.result)["files"], 1);
  // "report, current" is 15 bytes long. The progress total and done below count the same bytes,
  // not files.
  EXPECT_EQ((*job.result)["bytes"], 15);
  EXPECT_EQ((*job.result)["failed"], 0);
  struct stat copied {};
  ASSERT_EQ(stat((dest / "report.pdf").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mtim.tv_sec, 1'765'000'000 + 9 * 86400);  // the copy keeps its time
  std::lock_guard lock(state.progress->mutex);
  EXPECT_EQ(state.progress->value.title, "Getting files back");
  EXPECT_EQ(state.progress->value.total, 15u);
  EXPECT_EQ(state.progress->value.done, 15u);
}

TEST(Restore, AFolderComesBackWholeAndASecondOneGetsTheNumberedName) {
  BackupFixture fixture;
  fs::create_directories(fixture.backup() / "Documents/Empty");
  // Opening a pipe for reading waits for a writer, so a restore that did not look at the file type
  // first could hang here.
  ASSERT_EQ(mkfifo((fixture.backup() / "Documents/pipe").c_str(), 0644), 0);
  const AppState state = new_app_state();
  const std::string path = fixture.backup_text() + "/Documents";
  const Job first = restore_and_wait(state, path, "Documents");
  const Job second = restore_and_wait(state, path, "Documents");
  ASSERT_TRUE(first.result && second.result);
  const fs::path one = (*first.result)["dest"].get<std::string>();
  const fs::path two = (*second.result)["dest"].get<std::string>();

  const std::map<std::string, std::string> expected = {
      {"report.pdf", "report, current"},
      {"old-report.pdf", "old report"},
      {"Reports/report-final.pdf", "final report"},
      {"Older copies/kept.txt", "a folder named like the sets, deeper down"},
      {"NOTES.QUORVALE-COPY", "capital suffix: a real file"},
  };
  EXPECT_EQ(files_below(one), expected);
  EXPECT_EQ(files_below(two), expected);
  EXPECT_FALSE(fs::exists(one / "Empty"));  // only files are copied
  EXPECT_EQ((*first.result)["files"], 5);
  EXPECT_EQ((*first.result)["failed"], 1);  // the pipe
  {
    std::lock_guard lock(state.progress->mutex);
    // Two restores of the same folder ran and one error is listed, so the progress starts over
    // with each job.
    ASSERT_EQ(state.progress->value.errors.size(), 1u);
    EXPECT_NE(state.progress->value.errors[0].find("/Documents/pipe: not a regular file"), std::string::npos);
  }
  // Started within the same minute, the second restore takes "Restored files {stamp} (2)".
  const std::string stamp = one.filename().string().substr(std::string("Restored Documents ").size());
  // "Restored Documents 2026-12-15 09.05 PM", for example, leaves "2026-12-15 09.05 PM" as the
  // stamp. If the minute changed between the two restores, the stamps differ and there is no
  // numbered name to check.
  if (two.filename().string().find(stamp) != std::string::npos) {
    EXPECT_EQ(two.filename(), "Restored files " + stamp + " (2)");
  }
}

TEST(Restore, TheWholeBackupIncludingOlderCopiesAndPhones) {
  BackupFixture fixture;
  const AppState state = new_app_state();
  const fs::path into = fixture.root() / "Restores";
  const Job job = restore_and_wait(state, fixture.backup_text(), "Backup", into.string());
  ASSERT_TRUE(job.result) << job.error.value_or("");
  const auto files = files_below((*job.result)["dest"].get<std::string>());
  // Files keep their path relative to the backup's root, so an older report.pdf lands in its own
  // set's folder and not over the current one.
  EXPECT_EQ(files.count("Older copies/2025-12-01 09.00 AM/Documents/report.pdf"), 1u);
  EXPECT_EQ(files.count("Phones/iPhone/DCIM/IMG_1.JPG"), 1u);
  EXPECT_EQ(files.count("Documents/report.pdf.quorvale-copy"), 0u);
  EXPECT_EQ(files.count(".quorvale-backup-folder"), 0u);
  EXPECT_EQ(files.count("Sort/outside-link"), 0u);  // links are never followed or copied
  EXPECT_EQ((*job.result)["failed"], 1);
}

TEST(Restore, RefusesPathsOutsideTheBackup) {
  BackupFixture fixture;
  // The link itself lies in the backup but leads out of it, so a check of the path's text alone
  // would let docs-link/secret.txt through.
  fs::create_symlink(fixture.home() / "Documents", fixture.backup() / "docs-link");
  // The file really exists, so its refusal can't come from a missing file. A path inside the
  // backup that names nothing gets a different sentence, as the last case shows.
  test::write_file(fixture.home() / "Documents/secret.txt", "not backed up");
  const AppState state = new_app_state();
  const std::string b = fixture.backup_text();
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {b + "/Documents/../../../home/Documents/secret.txt", std::string(kNotInBackup)},
      {b + "/docs-link/secret.txt", std::string(kNotInBackup)},
      {b + "/docs-link", std::string(kNotInBackup)},
      {b + "/Sort/outside-link", std::string(kNotInBackup)},
      {fixture.home().string() + "/Documents/secret.txt", std::string(kNotInBackup)},
      // the backup's own files, which no view shows
      {b + "/.quorvale-backup-folder", std::string(kNotInBackup)},
      {b + "/.QUORVALE-Backup-Folder", std::string(kNotInBackup)},
      {b + "/Documents/report.pdf.quorvale-copy", std::string(kNotInBackup)},
      {b + "/Documents/report.pdf.Quorvale-Copy", std::string(kNotInBackup)},
      {b + "/Documents/nothing.txt", b + "/Documents/nothing.txt is not in the backup any more."},
  };
  for (const Case& c : cases) {
    // The start itself is accepted for these paths, which restore_and_wait checks; the refusal
    // arrives as the finished job's error.
    const Job job = restore_and_wait(state, c.path, "x");
    EXPECT_EQ(job.error, c.error) << c.path;
  }
  EXPECT_FALSE(fs::exists(fixture.home() / "Desktop" / "Restored x"));
  // An empty Desktop shows that a refused path leaves no restore folder behind.
  EXPECT_TRUE(fs::is_empty(fixture.home() / "Desktop"));
}

// A name that is not valid UTF-8 reaches the page with U+FFFD in place of its bad bytes; the
// path the page was given still restores what it names, and so does a folder's. Two names that
// differ only in such bytes read alike, so that one text brings back both.
TEST(Restore, NamesThatAreNotTextComeBackByThePathsThePageWasGiven) {
  BackupFixture fixture;
  const fs::path odd = fixture.backup() / "Odd";
  test::write_file(odd / "caf\xe9.txt", "latin-1 name");
  test::write_file(odd / "caf\xe8.txt", "its twin");
  test::write_file(odd / "d\xff/inner.txt", "inside an odd folder");
  test::write_file(odd / "plain.txt", "plain");
  const AppState state = new_app_state();
  const auto listing = browse(odd.string());
  // browse gives either JSON or a sentence. std::get would throw on the wrong one, but the
  // sentence is fetched only when the check has failed.
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(listing)) << std::get<std::string>(listing);
  std::map<std::string, std::map<std::string, std::string>> restored;  // entry name -> files restored
  for (const auto& entry : std::get<nlohmann::ordered_json>(listing)["entries"]) {
    const Job job = restore_and_wait(state, entry["path"], entry["name"]);
    ASSERT_TRUE(job.result) << entry["path"] << ": " << job.error.value_or("");
    restored[entry["name"]] = files_below((*job.result)["dest"].get<std::string>());
  }
  const std::map<std::string, std::string> both = {{"caf\xe9.txt", "latin-1 name"}, {"caf\xe8.txt", "its twin"}};
  // The key is the name as shown, while the names inside are those on disk: the copies keep their
  // original bytes although the path handed in held U+FFFD.
  EXPECT_EQ(restored["caf\uFFFD.txt"], both);
  EXPECT_EQ(restored["d\uFFFD"], (std::map<std::string, std::string>{{"inner.txt", "inside an odd folder"}}));
  EXPECT_EQ(restored["plain.txt"], (std::map<std::string, std::string>{{"plain.txt", "plain"}}));

  const auto inside = browse(odd.string() + "/d\uFFFD");
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(inside)) << std::get<std::string>(inside);
  const auto& entries = std::get<nlohmann::ordered_json>(inside)["entries"];
  ASSERT_EQ(entries.size(), 1u);
  const auto found = find_files("inner");
  ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(found)) << std::get<std::string>(found);
  const auto& record = std::get<nlohmann::ordered_json>(found)["files"].at(0);
  // The same file is reached by the path the folder view gives and by the one the search gives,
  // and both must restore it.
  for (const std::string path : {entries[0]["path"], record["versions"][0]["path"]}) {
    const Job job = restore_and_wait(state, path, "inner.txt");
    ASSERT_TRUE(job.result) << path << ": " << job.error.value_or("");
    EXPECT_EQ(files_below((*job.result)["dest"].get<std::string>()),
              (std::map<std::string, std::string>{{"inner.txt", "inside an odd folder"}}));
  }
}

// The system would read a path or a name only up to a NUL byte.
TEST(Restore, ANulInThePathOrNameIsRefusedBeforeTheJobStarts) {
  BackupFixture fixture;
  const AppState state = new_app_state();
  const std::string file = fixture.backup_text() + "/Documents/report.pdf";
  // The length is given because a string built from the literal alone would stop at the NUL: 6 + 1
  // + 4 = 11 bytes. The same goes for the 3 bytes added to the path below.
  EXPECT_EQ(start_restore_job(state.job, state.progress, file, std::string("report\0.pdf", 11), std::nullopt),
            "That name can't be used for a folder of restored files.");
  EXPECT_EQ(start_restore_job(state.job, state.progress, file + std::string("\0/x", 3), "report.pdf", std::nullopt),
            std::string(kNotInBackup));
  std::lock_guard lock(state.job->mutex);
  // The refusal is the return value here, and the job was not left marked as running.
  EXPECT_FALSE(state.job->value.running);
  EXPECT_TRUE(fs::is_empty(fixture.home() / "Desktop"));
}

TEST(Restore, ANameAtTheLengthLimitComesBack) {
  BackupFixture fixture;
  // 251 + 4 = 255 bytes, the longest name Linux file systems commonly take. A temporary name made
  // by adding to it would be too long, and so would the restore folder's name if this one went
  // into it uncut.
  const std::string name = std::string(251, 'n') + ".jpg";
  test::write_file(fixture.backup() / "Documents" / name, "long name");
  const AppState state = new_app_state();
  const Job job = restore_and_wait(state, fixture.backup_text() + "/Documents/" + name, name);
  ASSERT_TRUE(job.result) << job.error.value_or("");
  const fs::path dest = (*job.result)["dest"].get<std::string>();
  EXPECT_EQ(files_below(dest), (std::map<std::string, std::string>{{name, "long name"}}));
}

TEST(Restore, RefusedWhileAnotherJobRuns) {
  BackupFixture fixture;
  const AppState state = new_app_state();
  {
    // The running backup is only marked by hand, with no thread behind it. The block gives the
    // lock back before start_restore_job has to look at the same job.
    std::lock_guard lock(state.job->mutex);
    state.job->value.running = true;
    state.job->value.kind = "backup";
  }
  const auto refusal = start_restore_job(state.job, state.progress, fixture.backup_text(), "Backup", std::nullopt);
  EXPECT_EQ(refusal, "A backup or restore is already running.");
  std::lock_guard lock(state.job->mutex);
  // The refused start must leave the other job's state as it was.
  EXPECT_EQ(state.job->value.kind, "backup");
}

TEST(Restore, WithoutADestinationTheJobFailsWithTheGateSentence) {
  BackupFixture fixture;
  fixture.forget_destination();
  const AppState state = new_app_state();
  // A missing destination does not stop the start; it shows up as the job's error, with no result.
  const Job job = restore_and_wait(state, fixture.backup_text(), "Backup");
  EXPECT_EQ(job.error, "Pick where the backup is kept first.");
  EXPECT_FALSE(job.result);
}

// A small file system of its own, so that a copy runs out of room half-way.
class SmallVolume {
 public:
  explicit SmallVolume(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    // Mounting needs privileges the test run may lack. A failure is only remembered, so that the
    // test can skip itself and the destructor does not unmount what was never mounted.
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallVolume() {
    if (mounted_) umount(at_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST(Restore, AFileThatDoesNotFitLeavesNothingUnderItsNameAndTheRestGoesOn) {
  BackupFixture fixture;
  // 200,000 bytes can't fit in the volume's 64k (65,536 bytes), while the five bytes of small.txt
  // can, once the partial copy is gone.
  test::write_file(fixture.backup() / "Big/large.bin", std::string(200'000, 'L'));
  test::write_file(fixture.backup() / "Big/small.txt", "small");
  // Declared after the fixture, the volume is unmounted before the fixture is destroyed.
  SmallVolume volume(fixture.root() / "small-volume");
  if (!volume.mounted()) GTEST_SKIP() << "mounting a small tmpfs is not allowed here";

  const AppState state = new_app_state();
  const Job job = restore_and_wait(state, fixture.backup_text() + "/Big", "Big", (fixture.root() / "small-volume").string());
  ASSERT_TRUE(job.result) << job.error.value_or("");
  EXPECT_EQ((*job.result)["files"], 1);
  EXPECT_EQ((*job.result)["failed"], 1);
  const fs::path dest = (*job.result)["dest"].get<std::string>();
  EXPECT_EQ(files_below(dest), (std::map<std::string, std::string>{{"small.txt", "small"}}));
  // This counts entries of every kind directly in the folder, so a leftover under another name
  // would show up here too.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);  // no temporary copy left
  std::lock_guard lock(state.progress->mutex);
  ASSERT_EQ(state.progress->value.errors.size(), 1u);
  EXPECT_NE(state.progress->value.errors[0].find(
                "/Big/large.bin was not put back: there is no room left for it where the files go back."),
            std::string::npos)
      << state.progress->value.errors[0];
}

TEST(RestoreFolder, NamesAreCleanedAndTakenNamesCounted) {
  test::TempFolder temp("qv-restore-names");
  const std::string stamp = "2026-12-15 09.05 PM";
  struct Case {
    const char* name;
    const char* folder;
  };
  const Case cases[] = {
      {"report.pdf", "Restored report.pdf 2026-12-15 09.05 PM"},
      {"report.pdf", "Restored files 2026-12-15 09.05 PM (2)"},
      {"report.pdf", "Restored files 2026-12-15 09.05 PM (3)"},
      {"???", "Restored files 2026-12-15 09.05 PM"},
      {"a:b/c", "Restored abc 2026-12-15 09.05 PM"},
      {"Fotos von Ärger. 2", "Restored Fotos von Ärger. 2 2026-12-15 09.05 PM"},
  };
  for (const Case& c : cases) {
    const auto made = make_restore_folder(temp.path() / "Desktop", c.name, stamp);
    ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << std::get<std::string>(made);
    EXPECT_EQ(std::get<fs::path>(made).filename(), c.folder);
    EXPECT_TRUE(fs::is_directory(std::get<fs::path>(made)));
  }
  // A long name is cut, at a character boundary, so that the folder's name fits.
  std::string accents;
  while (accents.size() < 300) accents += "\u00e9";
  // Each é takes two bytes, and the leading x moves them all to odd offsets, so a cut at an even
  // byte count would split one. "Restored ", a space and the 19-byte stamp leave at most 226 of
  // the 255 bytes for the name.
  for (const std::string& name : {std::string(255, 'n'), "x" + accents}) {
    const auto made = make_restore_folder(temp.path() / "Long", name, stamp);
    ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << std::get<std::string>(made);
    const std::string folder = std::get<fs::path>(made).filename().string();
    EXPECT_LE(folder.size(), 255u);
    // The comparison is by bytes, so it does not matter that the first 100 bytes of the accented
    // name end in the middle of an é.
    EXPECT_TRUE(folder.starts_with("Restored " + name.substr(0, 100))) << folder;
    EXPECT_TRUE(folder.ends_with(" " + stamp)) << folder;
    EXPECT_TRUE(is_valid_utf8(folder));
  }
}

}  // namespace
}  // namespace qv
