/*
 * Builds whole reports with build_report from a made-up home folder, drives, processes, phones and
 * settings, then checks the lines and the backup block that come out. A test sets up its inputs
 * before it builds, because a report shows the disk and the settings as they are at that moment.
 * Where whole lines are compared, expected and actual ones pass through the same JSON conversion
 * and are compared as text. The fake clock fixes what "Today" and "Yesterday" mean and can also
 * make a folder walk run out of time.
 */
#include <gtest/gtest.h>

#include "app/folder_size.h"
#include "app/history.h"
#include "app/format_bytes.h"
#include "engine/backup_folder/known_folders.h"
#include "fakes/common/eventually.h"
#include "fakes/common/scoped_env.h"
#include "fakes/report/fake_report_clock.h"
#include "fakes/report/report_computer.h"
#include "mac/volume_space.h"
#include "report/build_report.h"
#include "report/report_actions.h"
#include "report/report_phones.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

constexpr int64_t kNow = 1797422400;       // 2026-12-16 12:00 UTC, the fake clock's time
constexpr int64_t kMarch5 = 1772712000;    // 2026-03-05 12:00 UTC
// Noon UTC on July 4, 2024. It lies in an earlier year than kNow, so the report writes it with the
// year, while kMarch5 becomes just "March 5".
constexpr int64_t kJuly4Y2024 = 1720094400;
constexpr int64_t kLongAgo = 1700000000;   // 2023-11-14

using Facts = std::vector<std::pair<std::string, std::string>>;

// Makes an expected line through ReportLine and report_line_json, the same way the actual lines
// are turned into JSON. A comparison therefore tests what a line says, not the JSON layout. The
// defaults suit a line with no path and no button.
ojson line(std::string section, std::string kind, std::string title, std::string summary, std::string text,
           Facts facts, std::string path = "", std::string action = "", std::string arg = "",
           std::string label = "") {
  ReportLine l(std::move(section), std::move(kind), std::move(title), std::move(summary));
  l.text = std::move(text);
  l.facts = std::move(facts);
  l.path = std::move(path);
  l.set_action(std::move(action), std::move(arg), std::move(label));
  return report_line_json(l);
}

const ojson kNoPhone = line("phones", "info", "No phone plugged in",
                            "Plug a phone in with its charging cable to back up its photos.", "", {});
const ojson kNote = line("note", "info", "Photos and email kept only on the internet",
                         "Not on this PC, so not in this backup",
                         "Photos kept only in Google Photos or iCloud on the web, and email kept only in Gmail on the "
                         "web, are not on this PC. Google, Apple or the mail company keeps those.",
                         {});

// Adds a run to the history from which the report takes the time of the last good backup. The
// tests pass small made-up times, since only their order and the ok flag matter.
void record_run(int64_t when, bool ok, std::string kind = "") {
  qv::Run run;
  run.when = when;
  run.ok = ok;
  run.kind = std::move(kind);
  append_history(run);
}

// Gives the figure in the wording of a drive's "Free space" fact, or an empty text when the volume
// cannot be read.
std::string free_space_text(const fs::path& drive) {
  auto space = volume_space(drive.string());
  return space ? format_bytes(space->free) + " of " + format_bytes(space->total) : "";
}

// The disk is shared with other work, so its free space may move while the report is built: the
// figure a drive's line shows must be what the volume said just before or just after.
std::string free_space_seen(const Report& report, const std::string& title, const std::string& before,
                            const std::string& after) {
  for (const auto& line : report.lines) {
    const ojson json = report_line_json(line);
    if (json["title"] != title) continue;
    for (const auto& fact : json["facts"])
      if (fact[0] == "Free space" && (fact[1] == before || fact[1] == after)) return fact[1];
  }
  // Nothing matched either reading. Returning the later one makes the expected line differ from
  // the actual one, so the failure is reported by expect_lines with both texts.
  return after;
}

// The sizes must agree before the loop, which indexes both lists by the same i. A mismatch prints
// the whole report and leaves only this helper; the calling test goes on with its remaining
// checks. Lines are compared by position, so their order is tested too.
void expect_lines(const Report& report, const std::vector<ojson>& expected) {
  ASSERT_EQ(report.lines.size(), expected.size()) << report_json(report).dump(1);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(report_line_json(report.lines[i]).dump(1), expected[i].dump(1)) << "line " << i;
}

// A home with the places the report knows, a backup drive, two other drives and a network share.
class ReportBuildTest : public ::testing::Test {
 protected:
  // The phone source is shared by the whole process. PhonesByTheirState installs one that refers
  // to its own local variables, so it has to be cleared before another test builds a report.
  void SetUp() override { set_report_phone_source({}); }
  void TearDown() override { set_report_phone_source({}); }

  std::string home(const std::string& rel) const { return (pc_.home() / rel).string(); }

  test::ReportComputer pc_;
  // Starts at kNow, so file times written as kNow minus some seconds have a known age in every
  // test.
  test::FakeReportClock clock_{kNow};
  // Takes PUBLIC out of the environment while a test runs, so a value set on the machine running
  // the tests cannot affect the report.
  test::ScopedEnv no_public_{"PUBLIC", std::nullopt};
};

// The broadest case: one home folder with something for nearly every section of the report,
// compared line by line and in order. Adding a file here can change several expected figures at
// once: its folder's line, the online-only line, and the totals in the backup block.
TEST_F(ReportBuildTest, AFixtureHomeGivesTheExpectedReportLineByLine) {
  pc_.file("Desktop/Books/Company.QBW", 1'000'000, kNow - 3600);
  pc_.file("Documents/Taxes/2025.pdf", 1'500'000, kNow - 200'000);
  pc_.file("Documents/letter.docx", 500'000, kNow - 86'400);
  pc_.file("Documents/~$letter.docx", 100, kNow);
  pc_.file("Documents/Outlook Files/Mail.PST", 3'000'000, kNow - 86'500);
  pc_.file("Pictures/holiday.jpg", 2'000'000, kMarch5);
  pc_.file("Pictures/Camera Roll/a.jpg", 1'000'000, kLongAgo);
  pc_.file("Pictures/Camera Roll/b.jpg", 1'000'000, kLongAgo);
  pc_.file("Pictures/iCloud Photos/online-c.heic", 4'000'000, kLongAgo);
  // An empty known folder gets no line: Music is missing from the expected report.
  pc_.folder("Music");
  pc_.file("Downloads/online-big.zip", 12'000'000, kJuly4Y2024);
  pc_.file("Downloads/small.txt", 10, kLongAgo);
  pc_.file("Library/CloudStorage/Dropbox/notes.txt", 1000);
  pc_.folder("Library/CloudStorage/OneDrive-Personal");
  pc_.file("Library/Application Support/Thunderbird/Profiles/abc.default/prefs.js", 2'000'000);
  // Mail cached from a server. With a .pst file present it adds neither a line nor a file to the
  // Outlook count.
  pc_.file("Library/Application Support/Microsoft/Outlook/me.ost", 10);
  // Only Dropbox runs, so its line says "running", while OneDrive's says "not running" and carries
  // a warning text.
  pc_.set_processes({"Dropbox"});

  fs::path dest = pc_.add_drive("Backup Drive");
  // Has the same size and time as letter.docx in the home folder, so the comparison finds that
  // file unchanged and does not count it for the next backup.
  test::ReportComputer::make_file(dest / "Quorvale Backup/Documents/letter.docx", 500'000, kNow - 86'400);
  test::ReportComputer::make_file(dest / "Quorvale Backup/Documents/report.pdf.quorvale-copy", 10);
  // Spare is not a backup folder, yet the destination drive gets no line among the other drives.
  test::ReportComputer::make_file(dest / "Spare/x.txt");
  fs::path second = pc_.add_drive("Backup Drive 2");
  fs::create_directories(second / "Stuff");
  fs::path passport = pc_.add_drive("Passport");
  // The first eight names are the user's own folders and must be counted. The system folders must
  // not be, nor Old Backup, which is recognised by the "Older copies" folder inside it.
  for (const char* name : {"zeta", "Alpha", "beta", "Gamma", "delta", "Epsilon", "eta", "Theta", "$RECYCLE.BIN",
                           ".Trashes", "Windows", "Old Backup/Older copies", "System Volume Information", "$Extend"})
    fs::create_directories(passport / name);
  test::ReportComputer::make_file(passport / "Photos/p.jpg", 100);
  test::ReportComputer::make_file(passport / "readme.txt");
  // A network share is not a local drive, so NAS must not appear in the report.
  fs::create_directories(pc_.add_drive("NAS", /*local=*/false) / "Shared");

  pc_.settings([&](Settings& s) {
    s.mode = "pick";
    // "documents" in lower case still selects the Documents folder.
    s.picked = {"documents", "Pictures"};
    // Photos is in the backup through this entry, so Passport's line does not list it among the
    // folders left out.
    s.extra = {(passport / "Photos").string()};
    s.dest = Dest{dest.string(), "removable", "Backup Drive", "Quorvale Backup"};
    s.cloud_fetch = false;
  });
  record_run(1000, true);
  record_run(3000, true, "phone");
  // The latest run failed, so it must not count as the last good backup.
  record_run(5000, false);

  const std::string second_free = free_space_text(second);
  const std::string passport_free = free_space_text(passport);
  // The report tells the backup folder's size as last measured in the background, never waiting for a walk.
  ASSERT_TRUE(test::eventually([&] { return folder_size_figure(dest / "Quorvale Backup").bytes == 500'010u; }));
  Report report = build_report(false, clock_);

  const std::string not_in = "This folder is not in the backup.";
  const std::string outlook_files = home("Documents/Outlook Files");
  const std::string profiles = home("Library/Application Support/Thunderbird/Profiles");
  // Documents holds 1.5 + 0.5 + 3 = 5 MB, and its newest counted file is exactly a day old.
  // Pictures holds 2 + 1 + 1 + 4 = 8 MB. The online-only line adds 4 MB from Pictures and 12 MB
  // from Downloads to 16 MB, although Downloads is not in the backup. Passport's folders are
  // sorted without regard to letter case; the first six are named and Theta and zeta become "and 2
  // more".
  expect_lines(
      report,
      {line("pc", "warn", "Desktop", "1 file · 1 MB", not_in,
            {{"In the backup", "No"}, {"Files", "1"}, {"Size", "1 MB"}, {"Last changed", "Today"},
             {"Kept in", "This PC only"}},
            home("Desktop"), "add", home("Desktop"), "Add it"),
       line("pc", "ok", "Documents", "3 files · 5 MB", "",
            {{"In the backup", "Yes"}, {"Files", "3"}, {"Size", "5 MB"}, {"Last changed", "Yesterday"},
             {"Kept in", "This PC only"}},
            home("Documents")),
       line("pc", "ok", "Pictures", "4 files · 8 MB", "",
            {{"In the backup", "Yes"},
             {"Files", "4"},
             {"Size", "8 MB"},
             {"Last changed", "March 5"},
             {"Kept in", "This PC only"},
             {"Phone photos", "2 in OneDrive's Camera Roll"},
             {"Phone photos", "1 in iCloud Photos"},
             {"Only online", "1 file (4 MB): left out of the backup"}},
            home("Pictures")),
       line("pc", "warn", "Downloads", "2 files · 12 MB", not_in,
            {{"In the backup", "No"},
             {"Files", "2"},
             {"Size", "12 MB"},
             {"Last changed", "July 4, 2024"},
             {"Kept in", "This PC only"},
             {"Only online", "1 file (12 MB): left out of the backup"}},
            home("Downloads"), "add", home("Downloads"), "Add it"),
       line("pc", "warn", "Files kept only online", "2 files (16 MB) left out",
            "2 files are kept only in the cloud, so the backup does not have them. The backup can download them "
            "to copy them.",
            {}, "", "fetch", "on", "Copy them too"),
       line("cloud", "warn", "Dropbox", "1 file · 1 KB", "",
            {{"In the backup", "No"}, {"Files on this PC", "1"}, {"Size", "1 KB"}, {"App", "Dropbox (running)"}},
            home("Library/CloudStorage/Dropbox"), "add", home("Library/CloudStorage/Dropbox"), "Add it"),
       line("cloud", "warn", "OneDrive", "0 files · 0 bytes",
            "OneDrive is not running, so files added on other devices may not be on this PC yet.",
            {{"In the backup", "No"}, {"Files on this PC", "0"}, {"Size", "0 bytes"}, {"App", "OneDrive (not running)"}},
            home("Library/CloudStorage/OneDrive-Personal"), "add", home("Library/CloudStorage/OneDrive-Personal"),
            "Add it"),
       line("email", "ok", "Outlook email", "1 mail file · 3 MB", "",
            {{"In the backup", "Yes"},
             {"Holds", "Email, contacts and calendar"},
             {"Last changed", "Yesterday"},
             {"Outlook", "Closed"}},
            outlook_files),
       line("email", "warn", "Thunderbird email", "2 MB", "", {{"In the backup", "No"}}, profiles, "add", profiles,
            "Add it"),
       line("business", "warn", "QuickBooks", "1 company file", "",
            {{"In the backup", "No"}, {"QuickBooks", "Closed"}}, home("Desktop/Books"), "add", home("Desktop/Books"),
            "Add it"),
       kNoPhone,
       line("drives", "warn", "Backup Drive 2", "1 folder not in the backup",
            "If these hold your own files, add the drive.",
            {{"Folders", "Stuff"}, {"Free space", free_space_seen(report, "Backup Drive 2", second_free, free_space_text(second))}}, second.string(), "add", second.string(),
            "Add this drive"),
       line("drives", "warn", "Passport", "8 folders not in the backup",
            "If these hold your own files, add the drive.",
            {{"Folders", "Alpha, beta, delta, Epsilon, eta, Gamma and 2 more"},
             {"Free space", free_space_seen(report, "Passport", passport_free, free_space_text(passport))}},
            passport.string(), "add", passport.string(), "Add this drive"),
       kNote});

  // Sources: Documents (3 files), Pictures (4) and Passport/Photos (1). The letter is unchanged and
  // the online-only photo is left out while downloading is off.
  ASSERT_TRUE(report.backup.has_value());
  const ReportBackup& backup = *report.backup;
  EXPECT_EQ(backup.name, "Quorvale Backup");
  EXPECT_EQ(backup.path, (dest / "Quorvale Backup").string());
  EXPECT_EQ(backup.place, "Backup Drive");
  EXPECT_TRUE(backup.present);
  EXPECT_TRUE(backup.exists);
  // The letter's 500,000 bytes plus the temporary copy's 10: the size of the backup folder
  // includes temporary copies.
  EXPECT_EQ(backup.used, 500'010u);
  EXPECT_GT(backup.free, 0u);
  // The good runs are at 1000 and 3000 and the failed one at 5000. The latest good run wins, and
  // here that is a phone run.
  EXPECT_EQ(backup.last_ok, 3000);
  // Of the 8 source files, the unchanged letter and the online-only photo drop out, which leaves
  // 6.
  EXPECT_EQ(backup.next_files, 6u);
  // 13,000,100 bytes in all, less 500,000 for the letter and 4,000,000 for the online-only photo.
  EXPECT_EQ(backup.next_bytes, 8'500'100u);
  // With downloading off, the online-only photo is not counted as a file to fetch either.
  EXPECT_EQ(backup.fetch_files, 0u);
  EXPECT_EQ(backup.fetch_bytes, 0u);
  // The totals cover all selected sources, including the unchanged and online-only files: 3 + 4 +
  // 1 = 8 files, and 5,000,000 + 8,000,000 + 100 bytes.
  EXPECT_EQ(report.total_files, 8u);
  EXPECT_EQ(report.total_bytes, 13'000'100u);
  EXPECT_EQ(report.made, kNow);
  EXPECT_GE(report.seconds, 0.0);
  // The report's scan leaves a backup's temporary copy alone.
  EXPECT_TRUE(fs::exists(dest / "Quorvale Backup/Documents/report.pdf.quorvale-copy"));
}

// Other drives hide only backup folders: one this program proves its own (whatever its name), or
// one that holds older copies. A folder's name, a "Phones" folder in it, or the last backup's record
// naming its path prove nothing, so those folders of the user's are offered.
TEST_F(ReportBuildTest, OtherDrivesHideOnlyBackupFolders) {
  fs::path dest = pc_.add_drive("Backup Drive");
  fs::path old = pc_.add_drive("Old Drive");
  test::ReportComputer::make_file(old / "Family Backup/Documents/b.txt");
  // This record is what hides Family Backup; its name plays no part.
  remember_backup_folder(old / "Family Backup");
  test::ReportComputer::make_file(old / "Old Backup/Older copies/2026-11-02 09.00 AM/Documents/a.txt");
  test::ReportComputer::make_file(old / "Family/Phones/Ann/c.jpg");
  test::ReportComputer::make_file(old / "Quorvale Backup 11-02-2026/Documents/a.txt");
  test::ReportComputer::make_file(old / "Holiday photos/d.jpg");
  test::ReportComputer::make_file(old / "Kept/e.txt");
  // Writes a record of the last backup that names Kept, which must not be enough to hide it.
  write_recent((old / "Kept").string(), {"e.txt"});
  pc_.settings([&](Settings& s) {
    s.mode = "pick";
    s.picked = {"Documents"};
    s.dest = Dest{dest.string(), "removable", "Backup Drive", "Quorvale Backup"};
  });

  Report report = build_report(false, clock_);
  std::vector<ReportLine> drives;
  for (const ReportLine& line : report.lines)
    if (line.section == "drives") drives.push_back(line);
  // Only Old Drive gets a line, since the other drive is the backup's destination. Of its six
  // folders, Family Backup and Old Backup are hidden and four remain.
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].title, "Old Drive");
  EXPECT_EQ(drives[0].summary, "4 folders not in the backup");
  ASSERT_FALSE(drives[0].facts.empty());
  EXPECT_EQ(drives[0].facts[0], (std::pair<std::string, std::string>{
                                    "Folders", "Family, Holiday photos, Kept, Quorvale Backup 11-02-2026"}));
}

// The whole user folder's backup skips ~/Library: a cloud folder there is in the backup only once added.
TEST_F(ReportBuildTest, ACloudFolderInLibraryIsInTheBackupOnlyOnceAdded) {
  pc_.file("Documents/letter.docx", 1000);
  pc_.file("Library/CloudStorage/Dropbox/notes.txt", 1000);
  // Builds a new report on each call, so it sees the settings saved just before. The line is
  // returned by value because the report it belongs to is gone once the lambda returns.
  auto dropbox_line = [&] {
    for (const auto& l : build_report(false, clock_).lines)
      if (l.section == "cloud") return l;
    // An ASSERT macro cannot be used in a lambda that returns a value, so the failure is recorded
    // and an empty line returned. The checks on facts.at(0) then throw and end the test.
    ADD_FAILURE() << "no cloud line";
    return ReportLine("", "", "", "");
  };
  pc_.settings([](Settings& s) { s.mode = "all"; });
  ReportLine left_out = dropbox_line();
  EXPECT_EQ(left_out.kind, "warn");
  EXPECT_EQ(left_out.facts.at(0), (std::pair<std::string, std::string>{"In the backup", "No"}));
  EXPECT_EQ(left_out.action, "add");

  // The mode stays "all"; only the extra entry brings the cloud folder into the backup, and the
  // line loses its button.
  pc_.settings([&](Settings& s) {
    s.mode = "all";
    s.extra = {home("Library/CloudStorage/Dropbox")};
  });
  ReportLine added = dropbox_line();
  EXPECT_EQ(added.kind, "ok");
  EXPECT_EQ(added.facts.at(0), (std::pair<std::string, std::string>{"In the backup", "Yes"}));
  EXPECT_EQ(added.action, "");
}

// On a Mac ~/Dropbox is a link to the cloud folder and both are listed: once either is added, both
// lines are in the backup, and "Add it" on the other adds nothing (its files would be copied twice).
TEST_F(ReportBuildTest, ACloudFolderUnderTwoSpellingsIsInTheBackupByEither) {
  pc_.file("Library/CloudStorage/Dropbox/notes.txt", 1000);
  fs::create_directory_symlink(pc_.home() / "Library/CloudStorage/Dropbox", pc_.home() / "Dropbox");
  const std::string spellings[] = {home("Dropbox"), home("Library/CloudStorage/Dropbox")};
  // Each round adds one spelling first and then the other, so both orders are tested.
  for (size_t added = 0; added < 2; ++added) {
    SCOPED_TRACE(spellings[added]);
    pc_.settings([](Settings& s) { s.mode = "pick"; });
    ASSERT_EQ(report_add_folder(spellings[added]), std::nullopt);
    const Settings once = load_settings();
    ASSERT_EQ(report_add_folder(spellings[1 - added]), std::nullopt);
    // Both lists are compared, because in mode "pick" an added folder can land in either picked or
    // extra.
    EXPECT_EQ(load_settings().picked, once.picked);
    EXPECT_EQ(load_settings().extra, once.extra);

    std::vector<std::string> paths;
    for (const auto& l : build_report(false, clock_).lines) {
      if (l.section != "cloud") continue;
      paths.push_back(l.path);
      EXPECT_EQ(l.facts.at(0), (std::pair<std::string, std::string>{"In the backup", "Yes"})) << l.path;
      EXPECT_EQ(l.action, "") << l.path;
    }
    // The Library path comes first in both rounds: the order of the lines does not depend on which
    // spelling was added.
    EXPECT_EQ(paths, (std::vector<std::string>{spellings[1], spellings[0]}));
  }
}

TEST_F(ReportBuildTest, OneOnlineOnlyFileAndDownloadingSwitchedOn) {
  pc_.file("Documents/online-only.pages", 2'000'000);
  pc_.settings([](Settings& s) { s.cloud_fetch = false; });
  Report off = build_report(false, clock_);
  ASSERT_GE(off.lines.size(), 2u);
  EXPECT_EQ(off.lines[0].facts.back(),
            (std::pair<std::string, std::string>{"Only online", "1 file (2 MB): left out of the backup"}));
  // A single file must give singular wording here and in the text below: "1 file is", "does not
  // have it", "download it".
  EXPECT_EQ(off.lines[1].summary, "1 file (2 MB) left out");
  EXPECT_EQ(off.lines[1].text,
            "1 file is kept only in the cloud, so the backup does not have it. The backup can download it to copy it.");

  // With downloading on, the same file stays in the Documents line with a different explanation,
  // and the separate line offering to fetch such files disappears.
  pc_.settings([](Settings& s) { s.cloud_fetch = true; });
  Report on = build_report(false, clock_);
  EXPECT_EQ(on.lines[0].facts.back().second, "1 file (2 MB): downloaded during the backup, then put back online");
  for (const auto& l : on.lines) EXPECT_NE(l.title, "Files kept only online");
  EXPECT_EQ(on.backup, std::nullopt);  // no destination
  // The totals come from the comparison with a backup. Without a destination none is made, so they
  // stay 0 although Documents has a file.
  EXPECT_EQ(on.total_files, 0u);
}

TEST_F(ReportBuildTest, AFolderWalkPastItsTimeLimitShowsWhatItCounted) {
  for (int i = 0; i < 30; ++i) pc_.file("Documents/folder " + std::to_string(i) + "/f.txt", 1000);
  pc_.settings([](Settings&) {});
  clock_.set_step(std::chrono::seconds(1));  // each look at the clock costs a second
  Report report = build_report(false, clock_);
  ASSERT_FALSE(report.lines.empty());
  // 20 seconds allow the Documents folder itself and 19 of its 30 folders.
  EXPECT_EQ(report.lines[0].title, "Documents");
  // 19 files of 1000 bytes make 19 KB. The line shows the partial count like a full one, and its
  // kind stays "ok".
  EXPECT_EQ(report.lines[0].summary, "19 files · 19 KB");
  EXPECT_EQ(report.lines[0].kind, "ok");
}

TEST_F(ReportBuildTest, MailAndBusinessProgramsThatAreOpen) {
  pc_.file("Documents/Outlook Files/a.pst", 10);
  pc_.file("Documents/Outlook Files/b.pst", 10);
  pc_.file("Documents/Outlook Files/notes.txt", 10);
  pc_.file("Documents/Books/A.qbw", 10);
  pc_.file("Documents/Books/B.QBW", 10);
  pc_.file("Documents/1/2/3/4/5/6/deep.qbw", 10);     // a folder six levels down is read
  pc_.file("Documents/1/2/3/4/5/6/7/deeper.qbw", 10);  // seven is too deep
  pc_.file("Documents/.hidden/c.qbw", 10);
  pc_.file("Documents/Books/link.qbw", 1);
  fs::remove(pc_.home() / "Documents/Books/link.qbw");
  // Books has two real company files, A.qbw and B.QBW. The link to the first must not make it
  // three.
  fs::create_symlink(pc_.home() / "Documents/Books/A.qbw", pc_.home() / "Documents/Books/link.qbw");
  // Windows program names are recognised as the open Outlook and QuickBooks.
  pc_.set_processes({"OUTLOOK.EXE", "QBW32.EXE"});
  pc_.settings([](Settings&) {});  // mode "all": the whole home folder is in the backup

  Report report = build_report(false, clock_);
  // The pointers refer to elements of report.lines, so the report must stay alive and unchanged
  // while they are used.
  std::vector<const ReportLine*> mail, business;
  for (const auto& l : report.lines) {
    if (l.section == "email") mail.push_back(&l);
    if (l.section == "business") business.push_back(&l);
  }
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0]->kind, "warn");
  // Two files of 10 bytes are only 20 bytes, yet the size reads "1 KB". The notes.txt beside them
  // is not a mail file and is not counted.
  EXPECT_EQ(mail[0]->summary, "2 mail files · 1 KB");
  EXPECT_EQ(mail[0]->text, "Close Outlook before a backup so its mail file can be copied.");
  EXPECT_EQ(mail[0]->facts.back().second, "Open now");
  EXPECT_EQ(mail[0]->action, "");  // in the backup already

  // One line for each folder that holds company files, not one for each file.
  ASSERT_EQ(business.size(), 2u);
  // A set, so the test does not depend on the order in which the two folders are found.
  std::set<std::pair<std::string, std::string>> found;
  for (const auto* l : business) {
    // The files are in the backup already; the warning comes from the program being open.
    EXPECT_EQ(l->kind, "warn");
    EXPECT_EQ(l->text, "Close QuickBooks before a backup so the company file can be copied.");
    found.insert({l->path, l->summary});
  }
  EXPECT_EQ(found, (std::set<std::pair<std::string, std::string>>{
                       {home("Documents/Books"), "2 company files"},
                       {home("Documents/1/2/3/4/5/6"), "1 company file"}}));
}

TEST_F(ReportBuildTest, OutlookWithOnlyACacheOfServerMail) {
  // Upper case in the file's ending must not keep it from being recognised.
  pc_.file("Library/Application Support/Microsoft/Outlook/Me@Example.OST", 10);
  pc_.settings([](Settings&) {});
  Report report = build_report(false, clock_);
  auto mail = std::find_if(report.lines.begin(), report.lines.end(),
                           [](const ReportLine& l) { return l.section == "email"; });
  // Stops here if there is no email line, because the checks below read through the iterator.
  ASSERT_NE(mail, report.lines.end());
  EXPECT_EQ(mail->kind, "info");
  EXPECT_EQ(mail->summary, "Kept by your mail company");
  // Only the end of the text is pinned, so the opening words may change without breaking this
  // test.
  EXPECT_TRUE(mail->text.ends_with("The copy on this PC is only a cache, so there is nothing to back up. It all comes "
                                   "back when you sign in to Outlook again."));
  EXPECT_TRUE(mail->facts.empty());
  EXPECT_EQ(mail->path, "");
}

// Covers the four phone states, ready, needs_ok, not_sharing and away, each with two phones. For
// needs_ok and not_sharing the pair is an iPhone and an Android phone, because the instructions
// differ: "tap Trust" against "tap Allow" or "pick File transfer".
TEST_F(ReportBuildTest, PhonesByTheirState) {
  PhoneRun march;
  march.media = 1234;
  march.oldest = "2024-03";
  // The oldest and newest month are equal, so the report names one month, "March 2024", instead of
  // a range.
  march.newest = "2024-03";
  PhoneRun span = march;
  span.oldest = "2023-11";
  // A count above zero adds the "Already in the backup" fact; the first phone has none and does
  // not show it.
  span.also_in_backup = 3;
  // Captures march and span by reference, so this source can be used only while the test body
  // runs.
  set_report_phone_source([&] {
    return std::vector<ReportPhone>{
        {"mac-1", "Ann's iPhone", "iphone", "ready", true, kNow - 60, "Ann's iPhone", march},
        {"mac-2", "Pixel", "android", "ready", false, 0, "Pixel", {}},
        {"mac-3", "Work iPhone", "iphone", "needs_ok", false, 0, "", {}},
        {"mac-4", "Galaxy", "android", "needs_ok", false, 0, "", {}},
        {"mac-5", "Old iPhone", "iphone", "not_sharing", false, 0, "", {}},
        {"mac-6", "Tablet", "android", "not_sharing", false, 0, "", {}},
        {"mac-7", "Kid's phone", "android", "away", true, kNow - 86'400, "Kid's phone", span},
        {"mac-8", "Spare", "iphone", "away", true, 0, "", {}},
    };
  });
  pc_.settings([](Settings&) {});
  Report report = build_report(false, clock_);
  std::vector<ojson> phones;
  for (const auto& l : report.lines)
    if (l.section == "phones") phones.push_back(report_line_json(l));
  const std::string show = "Show me how";
  // The expected times read as UTC: kNow is noon, so kNow - 60 is 11:59 AM on the same day, and a
  // day earlier is December 15 at 12:00 PM. The "phone" action carries the phone's id, here mac-2,
  // while "phones" opens the instructions and needs no argument. A phone that is away gets kind
  // "info" and no button.
  const std::vector<ojson> expected = {
      line("phones", "ok", "Ann's iPhone", "Plugged in · photos backed up", "",
           {{"Photos and videos", "1,234"}, {"Last copied", "December 16 at 11:59 AM"}, {"Taken", "March 2024"}},
           "Ann's iPhone"),
      line("phones", "warn", "Pixel", "Plugged in · photos not backed up yet", "", {}, "", "phone", "mac-2",
           "Back up its photos"),
      line("phones", "warn", "Work iPhone", "Plugged in · waiting for your OK on the phone",
           "Unlock the iPhone and tap Trust.", {}, "", "phones", "", show),
      line("phones", "warn", "Galaxy", "Plugged in · waiting for your OK on the phone",
           "Unlock the phone and tap Allow.", {}, "", "phones", "", show),
      line("phones", "warn", "Old iPhone", "Charging only · not sharing its photos",
           "Unlock the iPhone and tap Trust. If nothing shows, this PC needs Apple's free Apple Devices app.", {}, "",
           "phones", "", show),
      line("phones", "warn", "Tablet", "Charging only · not sharing its photos", "On the phone, pick File transfer.",
           {}, "", "phones", "", show),
      line("phones", "info", "Kid's phone", "Not plugged in · last copied Yesterday", "",
           {{"Photos and videos", "1,234"},
            {"Last copied", "December 15 at 12:00 PM"},
            {"Taken", "November 2023 to March 2024"},
            {"Already in the backup", "3 from this PC (not copied twice)"}},
           "Kid's phone"),
      line("phones", "info", "Spare", "Not plugged in · not copied yet", "", {}),
  };
  // The loop below indexes phones by the expected list, so a missing line has to stop the test
  // first.
  ASSERT_EQ(phones.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(phones[i].dump(1), expected[i].dump(1)) << i;
}

// Builds the report three times from the same settings: while a job runs, while nothing runs, and
// after the drive has gone. The compared flag tells a real zero from a figure that was not worked
// out.
TEST_F(ReportBuildTest, TheBackupBlockWhileAJobRunsAndWhenTheDriveIsAway) {
  pc_.file("Documents/a.txt", 100);
  fs::path drive = pc_.add_drive("Stick");
  fs::create_directories(drive / "My Backup");
  record_run(77, true);
  pc_.settings([&](Settings& s) {
    s.mode = "pick";  // the home folder's own record files stay out of the counts
    s.picked = {"Documents"};
    // The drive's label is left empty, so the block has to name the place by the drive's path.
    s.dest = Dest{drive.string(), "removable", "", "My Backup"};
  });

  // The first argument says that a job is running. The report then skips the comparison but still
  // fills in the drive, its free space and the last good run.
  Report running = build_report(true, clock_);
  ASSERT_TRUE(running.backup);
  EXPECT_TRUE(running.backup->present);
  EXPECT_TRUE(running.backup->exists);
  EXPECT_EQ(running.backup->place, drive.string());  // no label: the root
  EXPECT_EQ(running.backup->last_ok, 77);
  EXPECT_GT(running.backup->free, 0u);
  // One sum checks six figures at once: it is 0 when none of them was counted.
  EXPECT_EQ(running.backup->next_files + running.backup->next_bytes + running.backup->fetch_files +
                running.backup->fetch_bytes + running.total_files + running.total_bytes,
            0u);
  EXPECT_FALSE(running.backup->compared);  // so the zeros above tell nothing

  Report idle = build_report(false, clock_);
  EXPECT_TRUE(idle.backup->compared);
  // The backup folder is still empty, so the one 100-byte document counts both as a file to copy
  // and towards the total.
  EXPECT_EQ(idle.backup->next_files, 1u);
  EXPECT_EQ(idle.total_bytes, 100u);

  // The settings still name the drive, so the backup block stays, but its present and exists flags
  // turn false.
  fs::remove_all(drive);
  Report away = build_report(false, clock_);
  ASSERT_TRUE(away.backup);
  EXPECT_FALSE(away.backup->present);
  EXPECT_FALSE(away.backup->exists);
  EXPECT_EQ(away.backup->free, 0u);
  EXPECT_EQ(away.backup->used, 0u);
  // Documents still holds its file, but without the drive there is nothing to compare it with, so
  // it is not counted.
  EXPECT_EQ(away.total_files, 0u);
  // The JSON keeps the backup's name while the drive is away, so it can still be shown.
  EXPECT_EQ(report_json(away)["backup"]["name"], "My Backup");
  EXPECT_EQ(report_json(away)["backup"]["compared"], false);
}

}  // namespace
}  // namespace qv
