/*
 * Runs the phone copy against a fake helper and a temporary backup folder, then compares the
 * returned PhoneRun, its sentences and the files on disk. A test first announces a phone and its
 * list through the helper, may set an on_get callback that decides how a request is answered, and
 * then copies with the same phone, progress and limits. The helper and the folder outlive a single
 * run, so a second copy in a test meets what the first one left. The later tests call the path,
 * naming and clean-up functions directly, with no phone involved.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <thread>

#include "app/settings.h"
#include "common/local_time.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"
#include "fakes/phone/fake_helper_peer.h"
#include "phone/helper/helper_link.h"
#include "phone/copy/phone_copy.h"
#include "common/plain_file_name.h"
#include "common/text.h"
#include "phone/copy/phone_file_target.h"
#include "phone/copy/phone_partial_files.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeGet;
using test::read_test_file;
using test::write_test_file;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Gives -1 when the file cannot be read, so a missing file fails both the exact and the
// greater-than comparisons instead of passing for a file dated 0.
int64_t mtime_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Folders are listed as well as files, and a link to a folder is listed but not entered. Sorting
// is needed because a directory iterator promises no order, while the tests compare whole lists.
std::vector<std::string> entries_below(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Members are built in the order they are declared: the home comes before the rest and goes last,
// and the temporary folder must stand before the two paths made from it.
class PhoneCopy : public ::testing::Test {
 protected:
  test::TestHome home;
  // The free space is a number handed in, not measured, so a test can act out a small drive. The
  // default of 2^40 bytes, about 1.1 TB, keeps the room check out of the other tests. The limits
  // are read at the call, so a test changes them before it.
  PhoneRun copy(uint64_t free = 1ull << 40) { return copy_phone_photos(phone, progress, folder, free, limits); }

  test::TempFolder dir{"qv-phone-copy"};
  fs::path backup = dir / "Backup";
  fs::path folder = dir / "Backup/Phones/Ann";
  test::FakeHelperPeer helper;
  SharedProgress progress = new_progress();
  // "P" must equal the id in the helper's events, or the copy would not find this phone's list.
  // "mac-P" is what ties it to the first phone in the settings of PhoneCopyIntoBackup.
  ConnectedPhone phone{"P", "mac-P", "Ann's iPhone", "Apple", "iphone", "Ann's iPhone", "F2"};
  PhoneCopyLimits limits;
};

TEST_F(PhoneCopy, CopiesNewFilesKeepsTheSameSizeAndMovesChangedOnesAside) {
  helper.send({{"ev", "device"}, {"id", "P"}, {"vid", 1452}, {"name", "Ann"}, {"kind", "iphone"}});
  // An entry is path, size and time. The second one is malformed and the last is hidden, so two
  // files count, with 5 + 3 = 8 bytes. The malformed entry still takes up index 1, which is why
  // the movie is asked for as index 2.
  helper.send_catalogue("P",
                        json::parse(R"([["DCIM/100APPLE/IMG_20230415.HEIC", 5, 1700000000],
                                        ["dropped"],
                                        ["DCIM/100APPLE/IMG_0002.MOV", 3, 0],
                                        [".Trashes/x.jpg", 9, 1]])"),
                        {{"DCIM/100APPLE/IMG_20230415.HEIC", "heic!"}, {"DCIM/100APPLE/IMG_0002.MOV", "mov"}});
  const PhoneRun first = copy();
  EXPECT_EQ(first.problem, "");
  EXPECT_EQ(first.files, 2u);
  EXPECT_EQ(first.bytes, 8u);
  EXPECT_EQ(first.kept, 0u);
  EXPECT_EQ(first.media, 2u);
  // The month comes from the name IMG_20230415: the listed time 1700000000 falls in November 2023.
  // The movie's time of 0 does not pull the oldest month back to 1970 either.
  EXPECT_EQ(first.oldest, "2023-04");
  EXPECT_EQ(first.on_phone_files, 2u);
  EXPECT_EQ(first.on_phone_bytes, 8u);
  EXPECT_EQ(first.folder, folder.string());
  EXPECT_EQ(read_test_file(folder / "DCIM/100APPLE/IMG_20230415.HEIC"), "heic!");
  EXPECT_EQ(mtime_of(folder / "DCIM/100APPLE/IMG_20230415.HEIC"), 1700000000);
  EXPECT_GT(mtime_of(folder / "DCIM/100APPLE/IMG_0002.MOV"), 1700000000) << "mtime 0 keeps the download's time";
  const auto gets = helper.gets();
  ASSERT_EQ(gets.size(), 2u);
  // The fields are split by TABs and end with the folder to save in and a hidden part name. The
  // helper thus writes beside the final place, and the finished file gets its real name
  // afterwards.
  EXPECT_EQ(helper.get_lines()[1],
            "get\tP\t2\t" + (folder / "DCIM/100APPLE").string() + "\t.IMG_0002.MOV.part")
      << "the index is the entry's place in the helper's own list";
  EXPECT_EQ(gets[1].path, "DCIM/100APPLE/IMG_0002.MOV");

  // Same size, other content: kept. Another size: the old copy is renamed, twice on one day.
  write_test_file(folder / "DCIM/100APPLE/IMG_20230415.HEIC", "HEIC?");
  // 9 bytes against the 3 in the list make this a changed file, while "HEIC?" has the same 5 bytes
  // as "heic!". Size alone decides here, as the content differs in both.
  write_test_file(folder / "DCIM/100APPLE/IMG_0002.MOV", "old movie");
  const std::string today = date_local(now_secs());
  const PhoneRun second = copy();
  EXPECT_EQ(second.kept, 1u);
  EXPECT_EQ(second.files, 1u);
  // The movie just copied is overwritten with 11 bytes, so it is moved aside again on the same
  // day. The plain "before" name is taken by then, and the second old copy gets ", 2" instead of
  // replacing the first.
  write_test_file(folder / "DCIM/100APPLE/IMG_0002.MOV", "older movie");
  EXPECT_EQ(copy().files, 1u);
  EXPECT_EQ(read_test_file(folder / "DCIM/100APPLE/IMG_20230415.HEIC"), "HEIC?");
  EXPECT_EQ(read_test_file(folder / "DCIM/100APPLE/IMG_0002.MOV"), "mov");
  EXPECT_EQ(read_test_file(folder / ("DCIM/100APPLE/IMG_0002 (before " + today + ").MOV")), "old movie");
  EXPECT_EQ(read_test_file(folder / ("DCIM/100APPLE/IMG_0002 (before " + today + ", 2).MOV")), "older movie");
  EXPECT_EQ(copy().kept, 2u);
  // Two requests came from the first run and one from each of the next two, which makes 4; the
  // last run added none.
  EXPECT_EQ(helper.gets().size(), 4u) << "nothing asked when everything is there";
}

TEST_F(PhoneCopy, RoomCheckKeepsItsMarginEvenWithNothingToCopy) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "abc", 1}});
  write_test_file(folder / "DCIM/a.jpg", "xyz");
  // "xyz" has the listed size of "abc", so there are 0 bytes to copy. The margin is still asked
  // for: 268 MB less the 200 MB free leaves the 68 MB in the sentence. The file already there is
  // counted as kept although the run ends with a problem.
  const PhoneRun run = copy(200000000);
  EXPECT_EQ(run.problem,
            "The backup drive does not have room for the new photos on Ann's iPhone. It needs about 68 MB more: 0 bytes "
            "to copy and 268 MB kept free, while the drive has 200 MB free. Make room on it or use a bigger drive, then "
            "back up again.");
  EXPECT_EQ(run.kept, 1u);
}

// The sentence names the drive of the backup the phone folder is in, and rounds as the rest of the app.
TEST_F(PhoneCopy, RoomSentenceNamesTheDriveAndRoundsItsFigures) {
  // The destination's path and folder name together lead to this test's backup, which is how the
  // sentence comes to say "Stick". With no such setting the test before gets "The backup drive".
  // An empty optional means the settings were saved.
  ASSERT_EQ(update_settings([&](Settings& settings) {
              settings.dest = Dest{dir.path().string(), "removable", "Stick", "Backup"};
            }),
            std::nullopt);
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", std::string(7'999'488, 'x'), 1}});
  // Free space equals the size of the file, so what is lacking is exactly the margin of 268 MB.
  // 7,999,488 bytes must read as 8 MB; cutting the fraction off would show 7 MB.
  const PhoneRun run = copy(7'999'488);
  EXPECT_EQ(run.problem,
            "Stick does not have room for the new photos on Ann's iPhone. It needs about 268 MB more: 8 MB to copy and "
            "268 MB kept free, while the drive has 8 MB free. Make room on it or use a bigger drive, then back up "
            "again.");
}

// A list holding only hidden names differs from an empty list: the phone did share something, so
// the run neither waits nor complains. An empty list ends in "did not show any photos" instead.
TEST_F(PhoneCopy, CatalogueWithNothingThatCountsSucceedsEmpty) {
  helper.add_phone("P", "iphone", {{".hidden/a.jpg", "abc", 1}});
  const PhoneRun run = copy();
  EXPECT_EQ(run.problem, "");
  EXPECT_EQ(run.files + run.kept + run.on_phone_files, 0u);
}

TEST_F(PhoneCopy, ManyFailedFilesKeepFiftyLinesAndCountThemAll) {
  std::vector<test::FakePhoneFile> files;
  // 70 is chosen to lie above the 50 error lines a run keeps. The sentence must still say 70, so
  // the count cannot be taken from the length of the list.
  for (int i = 0; i < 70; ++i) files.push_back({"DCIM/" + std::to_string(i) + ".jpg", "x", 1});
  helper.add_phone("P", "android", files);
  helper.on_get = [&](const FakeGet& get) { helper.fail(get, "The file could not be read from the phone."); };
  // The advice follows the kind in the ConnectedPhone given to the copy, so it is changed here
  // too. An "android" phone gets the File transfer steps, where an iPhone gets the ones about
  // Trust.
  phone.kind = "android";
  const PhoneRun run = copy();
  ASSERT_EQ(run.errors.size(), 50u);
  EXPECT_EQ(run.errors[0], "DCIM/0.jpg: The file could not be read from the phone.");
  EXPECT_EQ(run.problem,
            "70 files could not be copied from Ann's iPhone. Unlock the phone, swipe down from the top, tap the USB "
            "message and pick File transfer (tap Allow if it asks), then back up again.");
  EXPECT_FALSE(fs::exists(folder / "DCIM/.0.jpg.part"));
}

TEST_F(PhoneCopy, PhoneWithoutACatalogueOrGoneEndsWithItsSentence) {
  // An empty list is waited on, as a locked phone may still share its photos. The short times let
  // that wait run out in 50 ms.
  limits.catalog_wait = 50ms;
  limits.catalog_poll = 5ms;
  helper.send({{"ev", "device"}, {"id", "P"}, {"vid", 1452}, {"name", "iPad"}, {"kind", "iphone"}});
  helper.send({{"ev", "catalog"}, {"id", "P"}, {"files", json::array()}});
  // The name and the word for the device come from different fields: with this label the advice
  // says "Unlock the iPad", while the sentence still names Ann's iPhone.
  phone.label = "Kid's iPad";
  EXPECT_EQ(copy().problem,
            "Nothing was copied: Ann's iPhone did not show any photos to this Mac. Unlock the iPad and tap Trust if it "
            "asks, then back up again.");
  // Read without the mutex, which works because the copy has returned and no other thread of this
  // test touches the progress. The title of the wait stays after the run has ended.
  EXPECT_EQ(progress->value.title, "Waiting for Ann's iPhone to share its photos. Unlock it and keep the screen on.");
  helper.remove_phone("P");
  EXPECT_EQ(copy().problem, "Ann's iPhone is not connected any more. Plug it in, then back up again.");
}

TEST_F(PhoneCopy, StalledFileFailsAndALateAnswerIsNeverTakenForTheNextFile) {
  // A stall can only be seen by waiting it out; the files that are answered get a second for one
  // round trip through a pipe, ample on a busy machine.
  limits.file_event_wait = 1s;
  helper.add_phone("P", "iphone",
                   {{"DCIM/a.jpg", "AAAA", 1}, {"DCIM/b.jpg", "BB", 1}, {"DCIM/c.jpg", "CCC", 1}, {"DCIM/d.jpg", "D", 1}});
  // Keeps the requests left unanswered, so that the callback can later answer them with the folder
  // and part name they were made with.
  std::map<std::string, FakeGet> stalled;  // by catalogue path
  helper.on_get = [&](const FakeGet& get) {
    if (get.path == "DCIM/a.jpg" || get.path == "DCIM/c.jpg") {
      stalled[get.path] = get;
      // One byte arrives and then nothing more, so the file has begun and the wait for its next
      // event has to run out.
      helper.send({{"ev", "bytes"}, {"n", 1}});
      return;
    }
    // Late answers arrive while the next file is waited for: the stalled file's own, a failure
    // (a.jpg) or a success (c.jpg) naming its part file, and ones that name no file, which cannot
    // be told apart from anyone's.
    helper.send({{"ev", "got"}, {"ok", true}, {"path", ""}});
    helper.send({{"ev", "got"}, {"ok", false}, {"msg", "Late and unnamed."}});
    if (get.path == "DCIM/b.jpg") {
      helper.fail(stalled["DCIM/a.jpg"], "The phone was disconnected during the copy.");
    } else {
      const FakeGet& late = stalled["DCIM/c.jpg"];
      // The late file is really written and its answer reports success, so only the part name in
      // the answer tells that it is not d.jpg's. c.jpg has already failed by then and must not
      // appear in the backup.
      write_test_file(fs::path(late.folder) / late.name, "CCC");
      helper.send({{"ev", "got"}, {"ok", true}, {"path", late.name}});
    }
    // The true answer comes last, behind three that must be passed over. Taking one of those for
    // this file would end its wait too early or with the wrong result.
    helper.save(get);
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.errors, (std::vector<std::string>{"DCIM/a.jpg: the phone stopped sending the file",
                                                  "DCIM/c.jpg: the phone stopped sending the file"}));
  EXPECT_EQ(run.files, 2u);
  EXPECT_EQ(read_test_file(folder / "DCIM/b.jpg"), "BB");
  EXPECT_EQ(read_test_file(folder / "DCIM/d.jpg"), "D");
  EXPECT_FALSE(fs::exists(folder / "DCIM/a.jpg"));
  EXPECT_FALSE(fs::exists(folder / "DCIM/c.jpg"));
  EXPECT_EQ(run.problem,
            "2 files could not be copied from Ann's iPhone. It stopped sending photos. Keep the iPhone unlocked with "
            "its screen on until the copy is done, then back up again.");
}

// Builds a list in the helper's form, path, size and time, where the position in the vector
// becomes the index. Contents are not part of it: for a file the fake does not know yet they are
// given to send_catalogue separately.
json catalogue_of(const std::vector<test::FakePhoneFile>& files) {
  json elements = json::array();
  for (const test::FakePhoneFile& file : files) elements.push_back(json::array({file.path, file.content.size(), file.mtime}));
  return elements;
}

TEST_F(PhoneCopy, FilesAreAskedForByTheirPlaceInTheNewestCatalogue) {
  const test::FakePhoneFile a{"DCIM/a.jpg", "AAA", 1}, b{"DCIM/b.jpg", "BBB", 2}, c{"DCIM/c.jpg", "CCC", 3},
      d{"DCIM/d.jpg", "DDD", 4};
  helper.add_phone("P", "iphone", {a, c, d});
  helper.on_get = [&](const FakeGet& get) {
    // The phone locks and unlocks while a.jpg comes, with b.jpg taken meanwhile: c and d move on.
    if (get.path == a.path) helper.send_catalogue("P", catalogue_of({a, b, c, d}), {{b.path, b.content}});
    helper.save(get);
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.problem, "");
  // b.jpg was not in the list the run began with, so this run does not copy it.
  EXPECT_EQ(run.files, 3u);
  std::vector<std::string> asked;
  for (const FakeGet& get : helper.gets()) asked.push_back(get.index + " " + get.path);
  EXPECT_EQ(asked, (std::vector<std::string>{"0 DCIM/a.jpg", "2 DCIM/c.jpg", "3 DCIM/d.jpg"}));
  EXPECT_EQ(entries_below(folder / "DCIM"), (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));
  for (const auto* file : {&a, &c, &d}) EXPECT_EQ(read_test_file(folder / file->path), file->content) << file->path;
}

TEST_F(PhoneCopy, SavedFileIsKeptOnlyWhenItSurelyIsTheOneAskedFor) {
  // The helper answers from the newest catalogue, which may come after the file was asked for; and
  // what it saved must have the size its list gave.
  const test::FakePhoneFile a{"DCIM/a.jpg", "AAA", 1}, b{"DCIM/b.jpg", "BBB", 2}, c{"DCIM/c.jpg", "CCC", 3},
      d{"DCIM/d.jpg", "DDD", 4};
  helper.add_phone("P", "iphone", {a, c, d});
  helper.on_get = [&](const FakeGet& get) {
    if (get.path == c.path) {
      // Listed anew just before the helper read the "get": index 1 is b.jpg now.
      helper.send_catalogue("P", catalogue_of({a, b, c, d}), {{b.path, b.content}});
      // "BBB" has the same 3 bytes as "CCC", so the size check cannot notice the mix-up. Only the
      // new list, which puts another file at index 1, shows that the answer is doubtful.
      write_test_file(fs::path(get.folder) / get.name, b.content);
      helper.send({{"ev", "got"}, {"ok", true}, {"path", get.name}});
    } else if (get.path == d.path) {
      // No new list comes here, but 1 byte arrives where the list gave 3, so the size check has to
      // catch it by itself.
      write_test_file(fs::path(get.folder) / get.name, "D");
      helper.send({{"ev", "got"}, {"ok", true}, {"path", get.name}});
    } else {
      helper.save(get);
    }
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors,
            (std::vector<std::string>{"DCIM/c.jpg: the phone listed its files anew while this one was sent, so what came "
                                      "may be another file; it was not kept and is copied next time",
                                      "DCIM/d.jpg: the phone sent a file of another size than its list gives (3 bytes), so "
                                      "it was not kept; it is copied next time"}));
  EXPECT_EQ(entries_below(folder / "DCIM"), std::vector<std::string>{"a.jpg"}) << "nothing else, no part file";
}

// A line of the helper that cannot be read may have been a new list of the phone's files: what is
// saved after it may be another file, so it is not kept, and the copy stops with its own sentence.
TEST_F(PhoneCopy, LineThatCannotBeReadStopsTheCopyAndWhatCameAfterIsNotKept) {
  const test::FakePhoneFile a{"DCIM/a.jpg", "AAA", 1}, b{"DCIM/b.jpg", "BBB", 2}, c{"DCIM/c.jpg", "CCC", 3};
  helper.add_phone("P", "iphone", {a, b, c});
  helper.on_get = [&](const FakeGet& get) {
    // The JSON breaks off inside the list, so it cannot be parsed. It is sent before the answer,
    // which puts b.jpg's file after a list nobody could read; a.jpg was saved before it and stays.
    if (get.path == b.path) helper.send_line("{\"ev\":\"catalog\",\"id\":\"P\",\"files\":[[\"DCIM/a.jpg\",3,1],[");
    helper.save(get);  // the helper's answer: the file it saved for that index
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors, std::vector<std::string>{b.path + ": " + kHelperLineUnreadableText});
  // Two files are counted though there is one error line: b.jpg, which was refused, and c.jpg,
  // which was not asked for.
  EXPECT_EQ(run.problem,
            "2 files could not be copied from Ann's iPhone. The list of photos that came from the iPhone could not be "
            "read, so the copy stopped. Unplug the iPhone and plug it back in, then back up again.");
  EXPECT_EQ(helper.gets().size(), 2u) << "nothing is asked after it";
  EXPECT_FALSE(fs::exists(folder / b.path));

  // Until a whole list comes again, nothing is copied; then the rest is.
  const PhoneRun unknown = copy();
  EXPECT_EQ(unknown.problem,
            "Nothing was copied: the list of photos that came from Ann's iPhone could not be read. Unplug it and plug "
            "it back in, then back up again.");
  // Without this the next request for b.jpg would send the broken line again. With no callback
  // set, the fake saves the files by itself.
  helper.on_get = nullptr;
  helper.add_phone("P", "iphone", {a, b, c});
  const PhoneRun next = copy();
  EXPECT_EQ(next.problem, "");
  // a.jpg is already there from the first run, so only b.jpg and c.jpg are new.
  EXPECT_EQ(next.files, 2u);
  EXPECT_EQ(entries_below(folder / "DCIM"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  for (const auto* file : {&a, &b, &c}) EXPECT_EQ(read_test_file(folder / file->path), file->content) << file->path;
}

// A phone that lists more files than any phone holds during the copy: its list is not known, so
// what came after it is not kept, and the copy stops with a sentence of its own.
TEST_F(PhoneCopy, ListLongerThanAnyPhonesStopsTheCopyWithItsOwnSentence) {
  const test::FakePhoneFile a{"DCIM/a.jpg", "AAA", 1}, b{"DCIM/b.jpg", "BBB", 2}, c{"DCIM/c.jpg", "CCC", 3};
  helper.add_phone("P", "iphone", {a, b, c});
  lock_helper_link()->catalog_bounds.elements = 3;
  helper.on_get = [&](const FakeGet& get) {
    // Four elements exceed the bound of 3 although only one of them describes a file: elements are
    // counted, not usable entries. As in the test before, the list goes out ahead of b.jpg's
    // answer.
    if (get.path == b.path) helper.send_catalogue("P", json::array({json::array({a.path, 3, 1}), 0, 0, 0}));
    helper.save(get);
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors, std::vector<std::string>{b.path + ": " + kCatalogTooLongText});
  EXPECT_EQ(run.problem,
            "2 files could not be copied from Ann's iPhone. The iPhone listed more files than any phone holds, so its "
            "list of photos is not known and the copy stopped. Unplug the iPhone and plug it back in, then back up "
            "again.");
  EXPECT_FALSE(fs::exists(folder / b.path));
  EXPECT_EQ(copy().problem,
            "Nothing was copied: Ann's iPhone listed more files than any phone holds, so its list of photos is not "
            "known. Unplug it and plug it back in, then back up again.");
}

// A phone that locks again just after an unlock sends the empty list of a locked phone: its files
// are not gone, they wait until it shares them again.
TEST_F(PhoneCopy, PhoneThatLocksAgainKeepsItsFilesWaitingUntilItSharesThem) {
  limits.catalog_poll = 5ms;
  const test::FakePhoneFile a{"DCIM/a.jpg", "AAA", 1}, b{"DCIM/b.jpg", "BBB", 2}, c{"DCIM/c.jpg", "CCC", 3};
  helper.add_phone("P", "iphone", {a, b, c});
  helper.on_get = [&](const FakeGet& get) {
    if (get.path == a.path) {
      helper.send({{"ev", "locked"}, {"id", "P"}, {"on", true}});
      helper.send_catalogue("P", json::array());
    }
    helper.save(get);  // read in the list before: the locked phone's empty one refuses every index
  };
  // copy() holds up the test's own thread, so the unlock must come from another. It waits for the
  // "Waiting for" title, which shows that the copy has noticed the lock; an earlier unlock could
  // pass before there was anything to wait for.
  std::thread unlock([&] {
    const auto waiting = [&] {
      // The copy changes the title while this thread reads it, so the mutex is taken for each look
      // and given back before the sleep.
      std::lock_guard lock(progress->mutex);
      return progress->value.title.starts_with("Waiting for");
    };
    while (!waiting()) std::this_thread::sleep_for(1ms);
    helper.send({{"ev", "locked"}, {"id", "P"}, {"on", false}});
    helper.send_catalogue("P", catalogue_of({a, b, c}));
  });
  const PhoneRun run = copy();
  // The thread uses locals of this test by reference, so it must end before they do. A std::thread
  // destroyed without a join also ends the whole program.
  unlock.join();
  EXPECT_EQ(run.problem, "");
  EXPECT_EQ(run.files, 3u);
  for (const auto* file : {&a, &b, &c}) EXPECT_EQ(read_test_file(folder / file->path), file->content) << file->path;
}

// One that stays locked: the files not copied get the unlock advice, never "no longer on the phone".
TEST_F(PhoneCopy, PhoneThatStaysLockedGetsTheUnlockAdvice) {
  limits.catalog_wait = 50ms;
  limits.catalog_poll = 5ms;
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "A", 1}, {"DCIM/b.jpg", "B", 2}, {"DCIM/c.jpg", "C", 3}});
  helper.on_get = [&](const FakeGet& get) {
    helper.send({{"ev", "locked"}, {"id", "P"}, {"on", true}});
    helper.send_catalogue("P", json::array());
    // a.jpg is still saved from the list before, so one file counts. The copy then waits 50 ms for
    // a new list, gives b.jpg the single error line and stops, with b.jpg and c.jpg both in the
    // count.
    helper.save(get);
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors, std::vector<std::string>{"DCIM/b.jpg: the phone stopped sharing its photos (it locked, or waits "
                                                 "for your OK) before this one was copied"});
  EXPECT_EQ(run.problem,
            "2 files could not be copied from Ann's iPhone. It stopped sharing its photos before the copy was done. "
            "Unlock the iPhone and tap Trust if it asks, then back up again.");
}

// The helper reads an index in its newest list: a refusal that may come from a list the copy had
// not seen yet is no refusal of the phone's, and gets no unlock advice.
TEST_F(PhoneCopy, RefusalWhileThePhoneListsItsFilesAnewIsNotThePhones) {
  const test::FakePhoneFile a{"DCIM/a.jpg", "AAA", 1}, b{"DCIM/b.jpg", "BBB", 2}, c{"DCIM/c.jpg", "CCC", 3};
  helper.add_phone("P", "iphone", {a, b, c});
  helper.on_get = [&](const FakeGet& get) {
    if (get.path != b.path) return helper.save(get);
    helper.send_catalogue("P", catalogue_of({c}));  // a and b deleted: index 1 is past the new list's end
    // Read alone, this text would mean an unplugged phone and end the copy. Since a new list came
    // before it, only b.jpg fails, and the copy goes on to c.jpg, now at index 0.
    helper.fail(get, "The phone is not connected any more.");
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 2u);
  EXPECT_EQ(run.errors, std::vector<std::string>{b.path + ": the phone listed its files anew while this one was asked "
                                                 "for, so it may have answered for another file; it is copied next time"});
  EXPECT_EQ(run.problem.find("Trust"), std::string::npos) << run.problem;
  EXPECT_EQ(read_test_file(folder / c.path), c.content);
}

TEST_F(PhoneCopy, UnpluggedPhoneStopsTheCopy) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "A", 1}, {"DCIM/b.jpg", "B", 1}, {"DCIM/c.jpg", "C", 1}});
  helper.on_get = [&](const FakeGet& get) {
    if (get.path != "DCIM/b.jpg") return helper.save(get);
    // The removal is sent before the refusal, so the phone is known to be gone when b.jpg fails.
    // That stops the copy, and b.jpg and c.jpg make up the 2 in the sentence.
    helper.remove_phone("P");
    helper.fail(get, "The phone is not connected any more.");
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors, (std::vector<std::string>{"DCIM/b.jpg: The phone is not connected any more."}));
  EXPECT_EQ(helper.gets().size(), 2u) << "c.jpg is not tried";
  EXPECT_EQ(run.problem,
            "2 files could not be copied from Ann's iPhone. It was unplugged before the copy was done. Plug it in "
            "again, then back up again; the photos already copied stay in the backup.")
      << "the file not tried counts too";
}

// The phone answers its last file before its removal is seen: the file counts as unplugged.
TEST_F(PhoneCopy, FileRefusedJustBeforeTheRemovalCountsAsUnplugged) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "A", 1}, {"DCIM/b.jpg", "B", 1}, {"DCIM/c.jpg", "C", 1}});
  helper.on_get = [&](const FakeGet& get) {
    if (get.path == "DCIM/a.jpg") return helper.save(get);
    helper.fail(get, "The phone was disconnected during the copy.");
    // The order is turned round here: the refusal goes out first and the removal after it. b.jpg
    // was refused with the same words while the phone was still listed, so the copy went on to
    // c.jpg.
    if (get.path == "DCIM/c.jpg") helper.remove_phone("P");
  };
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(run.errors.size(), 2u);
  // rfind from position 0 gives 0 only when the sentence begins with this text, so the advice
  // after it is left open.
  EXPECT_EQ(run.problem.rfind("2 files could not be copied from Ann's iPhone. It was unplugged before the copy was done.", 0), 0u)
      << run.problem;
  EXPECT_EQ(run.problem.find("Trust"), std::string::npos) << run.problem;
}

// A file the drive has no room for stops the copy, as the file backup does; every file not
// copied is counted.
TEST_F(PhoneCopy, FullDriveStopsAtTheFirstFileThatDoesNotFit) {
  helper.send({{"ev", "device"}, {"id", "P"}, {"vid", 1452}, {"name", "Ann"}, {"kind", "iphone"}});
  // The list is written by hand because add_phone takes sizes from the contents, and b.mov's 2^60
  // bytes could not be held in memory.
  helper.send_catalogue("P",
                        json::parse(R"([["DCIM/a.jpg", 1, 1], ["DCIM/b.mov", 1152921504606846976, 1],
                                        ["DCIM/c.jpg", 1, 1], ["DCIM/d.jpg", 1, 1]])"),
                        {{"DCIM/a.jpg", "A"}, {"DCIM/c.jpg", "C"}, {"DCIM/d.jpg", "D"}});
  helper.on_get = [&](const FakeGet& get) {
    if (get.path == "DCIM/b.mov") return helper.fail(get, "The file could not be saved (No space left on device).");
    helper.save(get);
  };
  // The largest uint64_t lets even b.mov pass the room check made before the copy, so the full
  // drive first shows when the helper refuses the file. b.mov, c.jpg and d.jpg are the 3 in the
  // sentence.
  const PhoneRun run = copy(~0ull);
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(helper.gets().size(), 2u) << "nothing is tried after the first file that does not fit";
  EXPECT_EQ(run.errors, std::vector<std::string>{"DCIM/b.mov: The file could not be saved (No space left on device)."});
  EXPECT_EQ(run.problem,
            "3 files could not be copied from Ann's iPhone. The backup drive is full. Make room on it or use a bigger "
            "drive, then back up again.");
}

TEST_F(PhoneCopy, HostileCataloguePathsWriteNothingOutsideThePhoneFolder) {
  fs::create_directories(dir / "elsewhere");
  // The 2 bytes match the size listed for Linked/e.jpg, so a comparison of sizes alone would take
  // this file for one already copied.
  write_test_file(dir / "elsewhere/e.jpg", "EE");
  fs::create_directories(folder);
  fs::create_symlink(dir / "elsewhere", folder / "Linked");
  // The length is given because a string made from the bare literal would stop at the NUL. The 11
  // bytes are "DCIM/n", the NUL and ".jpg".
  const std::string nul_path("DCIM/n\0.jpg", 11);
  helper.send({{"ev", "device"}, {"id", "P"}, {"vid", 1452}, {"name", "Ann"}, {"kind", "iphone"}});
  helper.send_catalogue("P", json::array({json::array({"../x.jpg", 2, 1}), json::array({"DCIM/../../y.jpg", 2, 1}),
                                          json::array({"/abs.jpg", 2, 1}), json::array({"DCIM//z.jpg", 2, 1}),
                                          json::array({"DCIM/./w.jpg", 2, 1}), json::array({"a\tb.jpg", 2, 1}),
                                          json::array({"DCIM/c\nd.jpg", 2, 1}), json::array({nul_path, 2, 1}),
                                          json::array({"Linked/e.jpg", 2, 1}), json::array({"Linked/f.jpg", 2, 1}),
                                          json::array({".thumbs/x.jpg", 2, 1}), json::array({"DCIM/.hidden.jpg", 2, 1}),
                                          json::array({"DCIM/ok.jpg", 2, 1})}),
                        {{"DCIM/ok.jpg", "OK"}, {"a\tb.jpg", "AB"}, {"DCIM/c\nd.jpg", "CD"}});
  const PhoneRun run = copy();
  EXPECT_EQ(run.files, 3u) << "a name with a TAB or a line break is the phone's own and is kept";
  EXPECT_EQ(run.kept, 0u) << "a same-size file reached through a link out of the folder is not in the backup";
  // 13 entries less the two hidden ones leave 11, which are the 3 files copied and the 8 refused.
  EXPECT_EQ(run.on_phone_files, 11u) << "hidden names do not count; \".\" and \"..\" pieces are no hidden names";
  const std::string unsafe = ": the phone gave this file a path that is not safe to use";
  const std::string leaves = std::string(": ") + kLeavesPhoneFolderText;
  EXPECT_EQ(run.errors,
            (std::vector<std::string>{"../x.jpg" + unsafe, "DCIM/../../y.jpg" + unsafe, "/abs.jpg" + unsafe,
                                      "DCIM//z.jpg" + unsafe, "DCIM/./w.jpg" + unsafe, nul_path + unsafe,
                                      "Linked/e.jpg" + leaves, "Linked/f.jpg" + leaves}));
  // Six paths are refused as such and two because of the link, yet the advice is about the link,
  // which the user can remove. The other kind is shown by its first example.
  EXPECT_EQ(run.problem,
            "8 files could not be copied from Ann's iPhone. A folder in its backup folder is a link that leads "
            "outside the backup. Remove or rename that link, then back up again. For example, ../x.jpg" + unsafe + ".");
  // The request carries the index and a cleaned part name, not the phone's own path, so a TAB or
  // line break in a file name cannot split the line.
  EXPECT_EQ(helper.get_lines().size(), 3u) << "only the safe files are asked for";
  EXPECT_EQ(entries_below(dir / "elsewhere"), std::vector<std::string>{"e.jpg"});
  EXPECT_EQ(entries_below(dir.path()),
            (std::vector<std::string>{"Backup", "Backup/Phones", "Backup/Phones/Ann", "Backup/Phones/Ann/DCIM",
                                      "Backup/Phones/Ann/DCIM/c\nd.jpg", "Backup/Phones/Ann/DCIM/ok.jpg",
                                      "Backup/Phones/Ann/Linked", "Backup/Phones/Ann/a\tb.jpg", "elsewhere",
                                      "elsewhere/e.jpg"}));
}

// Adds a real backup folder and two phones in the settings. The second phone takes no part in the
// copies and is there to show that recording a run leaves it alone.
class PhoneCopyIntoBackup : public PhoneCopy {
 protected:
  void SetUp() override {
    fs::create_directories(backup);
    ASSERT_FALSE(update_settings([](Settings& settings) {
      settings.phones.push_back({"mac-P", "Ann's iPhone", "iphone", "Ann", true, 0, 0, {}});
      settings.phones.push_back({"mac-Q", "Other", "android", "Other", true, 0, 0, {}});
    }));
  }
  // Loads the settings anew for each call and returns a copy, so changing the result, as one test
  // does, saves nothing.
  PhoneSetting setting() { return load_settings().phones.at(0); }

  test::TestHome home;
};

TEST_F(PhoneCopyIntoBackup, RecordsTheRunInThePhonesSettingWithoutLosingOtherChanges) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "A", 1}});
  helper.on_get = [&](const FakeGet& get) {
    // Saved on the page while the copy runs.
    update_settings([](Settings& settings) { settings.eject_after = true; });
    helper.save(get);
  };
  const int64_t before = now_secs();
  const PhoneRun run = copy_phone_into_backup(backup, setting(), phone, progress, limits);
  EXPECT_EQ(run.files, 1u);
  EXPECT_EQ(read_test_file(backup / "Phones/Ann/DCIM/a.jpg"), "A");
  Settings settings = load_settings();
  EXPECT_TRUE(settings.eject_after);
  EXPECT_GE(settings.phones[0].last_try, before);
  EXPECT_GE(settings.phones[0].last_ok, before);
  EXPECT_EQ(settings.phones[0].last, run);
  EXPECT_EQ(settings.phones[1].last_try, 0) << "only this phone's setting changes";

  helper.remove_phone("P");
  // With the phone gone the run has a problem, and `last` must go on holding the earlier good run.
  const PhoneRun failed = copy_phone_into_backup(backup, setting(), phone, progress, limits);
  EXPECT_NE(failed.problem, "");
  EXPECT_EQ(load_settings().phones[0].last, run) << "a run with a problem leaves the last good one";
}

TEST_F(PhoneCopyIntoBackup, PhoneFolderThatLeadsOutOfTheBackupIsNotUsed) {
  helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "A", 1}});
  fs::create_directories(dir / "elsewhere");
  // The path Backup/Phones/Ann looks as if it were inside the backup, but the link leads
  // elsewhere. A check of the text alone would let the copy write there.
  fs::create_symlink(dir / "elsewhere", backup / "Phones");
  const PhoneRun run = copy_phone_into_backup(backup, setting(), phone, progress, limits);
  EXPECT_EQ(run.problem, "Nothing was copied from Ann's iPhone: its folder " + (backup / "Phones/Ann").string() +
                             " is not a plain folder inside the backup. Remove or rename it, then back up again.");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // Removes the link itself, not the folder it points to, so the next refusal can only come from
  // the odd folder name.
  fs::remove(backup / "Phones");
  PhoneSetting odd = setting();
  // ".." below Phones would be the backup folder itself, so a phone's files would mix with the
  // rest of the backup.
  odd.folder = "..";
  EXPECT_NE(copy_phone_into_backup(backup, odd, phone, progress, limits).problem, "");
  EXPECT_TRUE(helper.gets().empty());
}

// The result is either a path to use or a string that tells why there is none. Both an empty path
// and one with an empty piece, as in "DCIM/", are refused.
TEST(PhoneFileTarget, CataloguePathsThatCannotBeUsed) {
  for (const char* path : {"../x.jpg", "DCIM/../../y.jpg", "DCIM/./w.jpg", ".", "/abs.jpg", "DCIM/", "DCIM//z.jpg", ""})
    EXPECT_TRUE(std::holds_alternative<std::string>(phone_file_relative_path(path))) << path;
  EXPECT_TRUE(std::holds_alternative<std::string>(phone_file_relative_path(std::string_view("a\0b", 3))));
  // Only a piece that is exactly "." or ".." is refused. A name that merely begins with two dots
  // is an ordinary one.
  EXPECT_EQ(std::get<fs::path>(phone_file_relative_path("DCIM/100APPLE/..x.jpg")), fs::path("DCIM/100APPLE/..x.jpg"));
}

// The first of several alike names keeps its own, and the later ones get the next free number.
// Names are compared as a drive that ignores case would, folders included.
TEST(PhoneFileTarget, TwinsAreNumberedInCatalogueOrder) {
  const std::string fffd = "\xEF\xBF\xBD";  // what the helper shows for bytes that are not UTF-8
  const std::string long_stem(300, 'x');
  // 251 bytes and the 4 of ".jpg" make 255, the longest name allowed. The twin needs 4 more for "
  // (2)", so its stem is cut to 247.
  const std::string fitted_stem(251, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> paths;  // in catalogue order
    std::vector<std::string> places;  // "-" for a path that cannot be used
  };
  // In the second case "img_0001 (2).JPG" comes last and still keeps its name, so listed names are
  // set aside before numbers are given out. The second file therefore gets (3), and the third, in
  // a folder that differs only in case, gets (4).
  const std::vector<Case> cases = {
      {"names that arrive alike, beside one that has the first number",
       {"DCIM/a" + fffd + ".jpg", "DCIM/a" + fffd + " (2).jpg", "DCIM/a" + fffd + ".jpg", "../x.jpg", "DCIM/a" + fffd + ".jpg", "../x.jpg"},
       {"DCIM/a" + fffd + ".jpg", "DCIM/a" + fffd + " (2).jpg", "DCIM/a" + fffd + " (3).jpg", "-", "DCIM/a" + fffd + " (4).jpg", "-"}},
      {"names and folders that differ only in case, as a drive that ignores case takes them",
       {"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/img_0001.jpg", "DCIM/100apple/IMG_0001.JPG", "DCIM/100apple/IMG_0009.JPG",
        "DCIM/100APPLE/img_0001 (2).JPG"},
       {"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/img_0001 (3).jpg", "DCIM/100apple/IMG_0001 (4).JPG",
        "DCIM/100apple/IMG_0009.JPG", "DCIM/100APPLE/img_0001 (2).JPG"}},
      {"letters a drive folds alike: a ligature, a long s, a dotless i",
       {"DCIM/\xEF\xAC\x81le.jpg", "DCIM/file.jpg", "DCIM/\xC5\xBF.jpg", "DCIM/S.jpg", "DCIM/\xC4\xB1.jpg", "DCIM/I.jpg"},
       {"DCIM/\xEF\xAC\x81le.jpg", "DCIM/file (2).jpg", "DCIM/\xC5\xBF.jpg", "DCIM/S (2).jpg", "DCIM/\xC4\xB1.jpg", "DCIM/I (2).jpg"}},
      {"names longer than a drive holds are cut, keep their extension, and are numbered when they then meet",
       {"DCIM/" + long_stem + ".jpg", "DCIM/" + long_stem + "y.jpg", std::string(300, 'F') + "/a.jpg"},
       {"DCIM/" + fitted_stem + ".jpg", "DCIM/" + std::string(247, 'x') + " (2).jpg", std::string(255, 'F') + "/a.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PhoneFile> files;
    // files.size() is read before the push, so the entries get the indexes 0, 1, 2 and so on, as
    // in a real list.
    for (const std::string& path : c.paths) files.push_back({path, files.size(), 1, 1});
    std::vector<std::string> places;
    for (const auto& place : phone_file_relative_paths(files))
      places.push_back(std::holds_alternative<fs::path>(place) ? std::get<fs::path>(place).string() : "-");
    EXPECT_EQ(places, c.places);
  }
}

TEST(PhoneFileTarget, MadeNamesFitOneNamesBytes) {
  // A part name adds 6 bytes, the dot in front and ".part". A name of 250 bytes would thus reach
  // 256, one more than allowed, so each length in this range has to be shortened.
  for (size_t bytes = 250; bytes <= 255; ++bytes) {
    const std::string name = std::string(bytes - 4, 'x') + ".JPG";
    const std::string part = phone_part_name(name);
    EXPECT_LE(part.size(), 255u) << bytes;
    EXPECT_TRUE(part.starts_with(".") && part.ends_with(".part") && is_phone_partial_name(part)) << part;
    const std::string before = before_copy_name(name, "2025-03-01", 12);
    EXPECT_LE(before.size(), 255u) << bytes;
    EXPECT_TRUE(before.ends_with(" (before 2025-03-01, 12).JPG")) << before;
  }
  // The two names differ only in their last byte, which the cut takes away. Their part names must
  // differ all the same, or one download could overwrite the other's.
  EXPECT_NE(phone_part_name(std::string(251, 'x') + "1"), phone_part_name(std::string(251, 'x') + "2"));
  EXPECT_EQ(before_copy_name("a." + std::string(250, 'e'), "D").size(), 255u) << "an extension too long goes with the stem";
  std::string letters;
  // 127 letters of 2 bytes make 254 bytes, so the added parts force a cut. A cut at an arbitrary
  // byte could leave half a letter, which is not valid UTF-8.
  for (int i = 0; i < 127; ++i) letters += "\xC3\xA9";
  EXPECT_TRUE(is_valid_utf8(phone_part_name(letters))) << "cut between letters";
  EXPECT_TRUE(is_valid_utf8(before_copy_name(letters + ".jpg", "D")));
}

TEST(PhoneFileTarget, PartNamesAreNamesTheHelperSaves) {
  // Goes through the ASCII bytes from 1 to 127. The slash is left out because it divides folders
  // and cannot be part of a single name.
  for (int byte = 1; byte < 0x80; ++byte) {
    const std::string name = "a" + std::string(1, static_cast<char>(byte)) + "b.jpg";
    if (byte == '/') continue;
    EXPECT_TRUE(is_plain_file_name(phone_part_name(name))) << byte;
  }
  EXPECT_EQ(phone_part_name("tab\there\x7F.jpg"), ".tab_here_.jpg.part");
}

TEST(PhoneFileTarget, LeftoverPartialFilesGoAndNothingElse) {
  test::TempFolder dir{"qv-phone-leftovers"};
  const fs::path folder = dir / "Phone";
  // The first three go. The others stay although they look similar: one has no dot in front,
  // ".part" has nothing before its ending, and "toolong" has 7 characters where the temporary name
  // has 6.
  for (const char* name : {"DCIM/.IMG_1.JPG.part", "DCIM/100/.qv-phone-Ab3xYz", ".top.jpg.part", "DCIM/IMG_2.JPG",
                           "DCIM/IMG_3.JPG.part", "DCIM/.qv-phone-toolong", "DCIM/.part", ".hidden"})
    write_test_file(folder / name, "x");
  fs::create_directories(dir / "elsewhere");
  write_test_file(dir / "elsewhere/.keep.part", "x");
  fs::create_symlink(dir / "elsewhere", folder / "DCIM/linked");
  // A folder with the name of a part file stays, since only files are removed. The same goes for
  // DCIM/100, which is left empty.
  fs::create_directories(folder / "DCIM/.dir.part");
  remove_phone_partial_files(folder);
  EXPECT_EQ(entries_below(folder), (std::vector<std::string>{".hidden", "DCIM", "DCIM/.dir.part", "DCIM/.part",
                                                             "DCIM/.qv-phone-toolong", "DCIM/100", "DCIM/IMG_2.JPG",
                                                             "DCIM/IMG_3.JPG.part", "DCIM/linked"}));
  EXPECT_TRUE(fs::exists(dir / "elsewhere/.keep.part")) << "no link is followed";
}

TEST(PhoneFileTarget, BeforeNames) {
  EXPECT_EQ(before_copy_name("IMG_0001.HEIC", "2025-03-01"), "IMG_0001 (before 2025-03-01).HEIC");
  EXPECT_EQ(before_copy_name("IMG_0001.HEIC", "2025-03-01", 2), "IMG_0001 (before 2025-03-01, 2).HEIC");
  // Only the last extension stays at the end, so "archive.tar" counts as the stem. A dot in first
  // place begins no extension, which is why ".hidden" gets its addition at the very end.
  EXPECT_EQ(before_copy_name("archive.tar.gz", "D"), "archive.tar (before D).gz");
  EXPECT_EQ(before_copy_name(".hidden", "D"), ".hidden (before D)");
  EXPECT_EQ(before_copy_name("README", "D", 3), "README (before D, 3)");
}

}  // namespace
}  // namespace qv
