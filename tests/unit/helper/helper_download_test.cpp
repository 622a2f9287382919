/*
 * Drives whole downloads through the helper: a simulated phone is plugged in, a "get" names an
 * entry of its last catalogue by index, and the events and the files in a temporary folder are
 * checked. A successful copy reports running byte counts and then one "got"; a failed one gives a
 * "got" with a message and the requested name. The fixture's camera can be told to fail or stall,
 * or be unplugged, to reach the other endings. Time moves only as a test advances the harness, and
 * a phone must have delivered its catalogue before its files can be asked for.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "fakes/helper/helper_harness.h"
#include "fakes/common/temp_folder.h"
#include "helper/sim/sim_media.h"

namespace qv {
namespace {

using namespace qv::testing;
using namespace qv::test;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kGone = "The phone is not connected any more.";

class HelperDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    SimMediaBuilder media;
    media.add_file("DCIM/a.jpg", "first file");
    // 22 bytes, which the chunk size of 8 set below turns into counts of 8, 16 and 22.
    media.add_file("DCIM/b.mov", "0123456789abcdef-video");
    media.add_file("DCIM/c.png", "last");
    camera = harness.make_camera(usb_phone_facts("p1"));
    camera->set_media(media.items());
    camera->set_download_chunk_bytes(8);
    harness.browser.plug(camera);
    harness.advance(6s);
    // Without a catalogue each get would be refused, so setup stops here rather than let the tests
    // fail for the wrong reason.
    ASSERT_EQ(harness.events().back()["ev"], "catalog");
    harness.clear_events();
  }

  // Sends a "get" for index text into the test's folder.
  std::vector<json> get(const std::string& index, const std::string& name = "copy.part") {
    // Cleared first, so the returned events belong to this request alone. The index is passed as
    // text to let tests send malformed ones.
    harness.clear_events();
    harness.send("get\tp1\t" + index + "\t" + folder.path().string() + "\t" + name);
    return harness.events();
  }

  // A failure names the file its "get" asked for.
  static json refused(const std::string& message, const std::string& name = "copy.part") {
    // Tests compare the whole object, so an unexpected extra field, such as "gone", fails them
    // too.
    return {{"ev", "got"}, {"ok", false}, {"msg", message}, {"path", name}};
  }

  HelperHarness harness;
  TempFolder folder;
  std::shared_ptr<SimCamera> camera;
};

TEST_F(HelperDownload, CopiesTheFileWithRunningByteCountsThenOneGot) {
  auto events = get("1");
  EXPECT_EQ(events, (std::vector<json>{{{"ev", "bytes"}, {"n", 8}},
                                       {{"ev", "bytes"}, {"n", 16}},
                                       {{"ev", "bytes"}, {"n", 22}},
                                       {{"ev", "got"}, {"ok", true}, {"path", "copy.part"}}}));
  EXPECT_EQ(read_test_file(folder.path() / "copy.part"), "0123456789abcdef-video");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
  // Saved with the usual permissions under the umask, not the temporary file's private ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat((folder.path() / "copy.part").c_str(), &status), 0);
  // With a umask of 022, for example, 0666 becomes 0644.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// The catalogue has three entries, so 2 is the last valid index. Text that is no number, or too
// large for one, ends in the same refusal as an index outside the list.
TEST_F(HelperDownload, IndexMustBeInsideTheLastCatalogue) {
  EXPECT_EQ(get("3"), std::vector<json>{refused(kGone)}) << "index equal to the length";
  EXPECT_EQ(get("-1"), std::vector<json>{refused(kGone)});
  EXPECT_EQ(get("abc"), std::vector<json>{refused(kGone)});
  EXPECT_EQ(get(""), std::vector<json>{refused(kGone)});
  EXPECT_EQ(get(std::string(20, '9')), std::vector<json>{refused(kGone)});
  EXPECT_EQ(get("2").back(), (json{{"ev", "got"}, {"ok", true}, {"path", "copy.part"}}));
  EXPECT_EQ(read_test_file(folder.path() / "copy.part"), "last");
  EXPECT_EQ(get("+2").back()["ok"], true);
  EXPECT_EQ(get("-0").back()["ok"], true);
  EXPECT_EQ(read_test_file(folder.path() / "copy.part"), "first file") << "-0 is index 0";
}

TEST_F(HelperDownload, ReplacesAFileOfTheSameName) {
  // Longer than the new content, so writing over it without cutting it short would leave a tail
  // behind.
  write_test_file(folder.path() / "copy.part", "old and much longer content");
  EXPECT_EQ(get("2").back()["ok"], true);
  EXPECT_EQ(read_test_file(folder.path() / "copy.part"), "last");
}

TEST_F(HelperDownload, ReplacesALinkOfTheSameNameInsteadOfWritingThroughIt) {
  TempFolder elsewhere;
  write_test_file(elsewhere.path() / "victim", "keep me");
  // Opening the name for writing would follow the link and destroy the file outside the folder;
  // the copy must take the link's place instead.
  fs::create_symlink(elsewhere.path() / "victim", folder.path() / "copy.part");
  EXPECT_EQ(get("2").back()["ok"], true);
  EXPECT_EQ(read_test_file(elsewhere.path() / "victim"), "keep me");
  EXPECT_FALSE(fs::is_symlink(folder.path() / "copy.part"));
}

TEST_F(HelperDownload, UnknownDeviceOrNoCatalogueYetIsRefused) {
  harness.clear_events();
  harness.send("get\tnobody\t0\t/tmp\tx");
  EXPECT_EQ(harness.events(), std::vector<json>{refused(kGone, "x")});

  auto fresh = harness.make_camera(usb_phone_facts("p2"));
  fresh->set_media(camera->media_files());
  harness.browser.plug(fresh);
  // Too short for the first catalogue: the phone has media and is plugged in, but there is no list
  // yet for index 0 to refer to.
  harness.advance(1s);
  harness.clear_events();
  harness.send("get\tp2\t0\t" + folder.path().string() + "\tx");
  EXPECT_EQ(harness.events(), std::vector<json>{refused(kGone, "x")}) << "before its first catalogue";
}

TEST_F(HelperDownload, AfterRemovalIsRefused) {
  harness.browser.unplug(camera);
  // Lets the helper handle the removal before the get is sent.
  harness.loop.run_until_idle();
  EXPECT_EQ(get("0"), std::vector<json>{refused(kGone)});
}

TEST_F(HelperDownload, FailingCopyGivesGotFalseWithItsMessage) {
  camera->set_download_faults({{"DCIM/b.mov", {SimDownloadFault::Kind::fail, "The card is damaged."}}});
  EXPECT_EQ(get("1"), std::vector<json>{refused("The card is damaged.")});
  EXPECT_EQ(get("0").back()["ok"], true) << "other files still copy";
}

// A copy that fails for a file the phone lost since its catalogue (deleted, or changed so it is
// listed otherwise) says so: the phone did not refuse it.
TEST_F(HelperDownload, FailureOfAFileThePhoneNoLongerHasSaysItIsGone) {
  // Every copy fails with the same message, so the "gone" field alone tells a lost file from a
  // refused one.
  camera->set_download_faults({{SimCamera::kEveryFile, {SimDownloadFault::Kind::fail, "The file is not there."}}});
  SimMediaBuilder now;
  now.add_file("DCIM/a.jpg", "first file");
  now.add_file("DCIM/b.mov", "0123456789abcdef-video, longer now");
  // The helper still holds the old catalogue, so index 1 means b.mov with its old size and index 2
  // the deleted c.png. A file of the same name but another size counts as gone.
  camera->set_media(now.items());  // c.png deleted, b.mov changed
  harness.loop.run_until_idle();
  json gone = refused("The file is not there.");
  gone["gone"] = true;
  EXPECT_EQ(get("1"), std::vector<json>{gone}) << "changed";
  EXPECT_EQ(get("2"), std::vector<json>{gone}) << "deleted";
  EXPECT_EQ(get("0"), std::vector<json>{refused("The file is not there.")}) << "still there as listed: refused";

  // A copy that finds its file gone from disk is the phone finding it gone.
  TempFolder sim;
  write_test_file(sim.path() / "d.jpg", "on disk");
  SimMediaBuilder on_disk;
  on_disk.add_file("DCIM/d.jpg", SimContent(sim.path() / "d.jpg"), 7, std::nullopt);
  // No fault is set any more: the failure below has to come from the missing file itself.
  camera->set_download_faults({});
  camera->set_media(on_disk.items());
  harness.advance(20s);  // the helper is not told of a change: a new list comes with a rescan
  harness.send("rescan\tp1");
  harness.advance(20s);
  ASSERT_EQ(harness.events().back()["ev"], "catalog");
  // Removed only after it was listed, so index 0 is valid and the loss is found by the copy.
  fs::remove(sim.path() / "d.jpg");
  const std::vector<json> events = get("0");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["gone"], true) << events[0];
}

TEST_F(HelperDownload, MissingFolderIsReportedByTheCopy) {
  harness.clear_events();
  // Sent by hand because the fixture's get names the existing folder.
  harness.send("get\tp1\t0\t" + (folder.path() / "absent").string() + "\tx");
  auto events = harness.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["ok"], false);
  EXPECT_NE(events[0]["msg"].get<std::string>().find("could not be saved"), std::string::npos);
}

TEST_F(HelperDownload, UnpluggedDuringTheCopyGivesGotFalse) {
  harness.clear_events();
  // Both calls run in one task of the loop, so the phone goes after the copy was asked for but
  // before the loop can deliver a chunk: no byte count appears, and the failure comes before the
  // removal.
  harness.loop.post([&] {
    harness.helper->get("p1", 1, folder.path().string(), "second.part");
    harness.browser.unplug(camera);
  });
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events(),
            (std::vector<json>{refused("The phone was disconnected during the copy.", "second.part"),
                               {{"ev", "removed"}, {"id", "p1"}}}));
  EXPECT_FALSE(fs::exists(folder.path() / "second.part"));
}

// Refused names cover the empty name, the dot folders, any slash and control bytes including DEL.
// The rule has to hold in the helper itself, so the test calls it directly instead of sending a
// line of text.
TEST_F(HelperDownload, NamesThatWouldLeaveTheFolderAreRefusedAndNothingIsWritten) {
  fs::path inner = folder.path() / "inner";
  fs::create_directory(inner);
  // The length of 5 keeps the NUL and the x after it; built from the bare literal, the string
  // would end at "nul" and be an ordinary name.
  const std::string names[] = {"", ".", "..", "../up", "a/b", "/abs", std::string("nul\0x", 5),
                               "line\x01", "bell\x07", "del\x7F", "cr\r"};
  for (const std::string& name : names) {
    harness.clear_events();
    harness.loop.post([&] { harness.helper->get("p1", 0, inner.string(), name); });
    harness.loop.run_until_idle();
    auto events = harness.events();
    ASSERT_EQ(events.size(), 1u) << name;
    EXPECT_EQ(events[0]["ok"], false) << name;
    EXPECT_EQ(events[0], refused("The file was not saved because its folder or file name is not allowed.", name));
  }
  harness.clear_events();
  // Read as a C string this folder would be just /tmp, which exists, so the NUL must be refused
  // and not allowed to shorten the path.
  harness.loop.post([&] { harness.helper->get("p1", 0, std::string("/tmp\0/x", 7), "n"); });
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events().at(0)["ok"], false) << "a NUL in the folder";
  // Events are not cleared in between, so this answer is the second one, at index 1.
  harness.loop.post([&] { harness.helper->get("p1", 0, "", "n"); });
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events().at(1)["ok"], false) << "an empty folder";

  EXPECT_TRUE(fs::is_empty(inner));
  // Only the inner folder may be here; a file from "../up" would have landed beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(get("0", "ok name with spaces & ünïcode.jpg").back()["ok"], true);
}

TEST_F(HelperDownload, StalledCopyReportsProgressAndNoGot) {
  camera->set_download_faults({{SimCamera::kEveryFile, {SimDownloadFault::Kind::stall, ""}}});
  harness.clear_events();
  harness.send("get\tp1\t1\t" + folder.path().string() + "\tcopy.part");
  // Ten minutes pass without a "got": a stalled copy is not ended by time, and nothing appears
  // under the final name meanwhile.
  harness.advance(10min);
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "bytes"}, {"n", 8}}}));
  EXPECT_FALSE(fs::exists(folder.path() / "copy.part"));

  // Unplugged, the stalled copy ends like any copy under way.
  harness.clear_events();
  harness.browser.unplug(camera);
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events(), (std::vector<json>{refused("The phone was disconnected during the copy."),
                                                 {{"ev", "removed"}, {"id", "p1"}}}));
  EXPECT_FALSE(fs::exists(folder.path() / "copy.part"));
}

TEST_F(HelperDownload, AFailureNamesTheFileItsOwnGetAskedFor) {
  // a.jpg stalls, so its answer comes only when the phone goes, after later downloads have ended.
  camera->set_download_faults({{"DCIM/a.jpg", {SimDownloadFault::Kind::stall, ""}},
                               {"DCIM/b.mov", {SimDownloadFault::Kind::fail, "The card is damaged."}}});
  // The file has 10 bytes, so the first chunk of 8 arrives and the rest never does.
  EXPECT_EQ(get("0", "a.part"), (std::vector<json>{{{"ev", "bytes"}, {"n", 8}}}));
  // The same file is asked for twice under two names; a name left over from the first answer would
  // show up in the second.
  EXPECT_EQ(get("1", "first.part"), std::vector<json>{refused("The card is damaged.", "first.part")});
  EXPECT_EQ(get("1", "second.part"), std::vector<json>{refused("The card is damaged.", "second.part")})
      << "an answered download's name is not given to the next one of the same file";
  EXPECT_EQ(get("2", "c.part").back(), (json{{"ev", "got"}, {"ok", true}, {"path", "c.part"}}));
  harness.clear_events();
  harness.browser.unplug(camera);
  harness.loop.run_until_idle();
  // The failure of the stalled copy comes before the removal event, and still carries the name
  // given three downloads earlier.
  EXPECT_EQ(harness.events().front(), refused("The phone was disconnected during the copy.", "a.part"));
}

TEST_F(HelperDownload, NamesAreKeptForABoundedNumberOfDownloadsUnderWay) {
  SimMediaBuilder media;
  // The loop runs up to and including the limit, which makes one file more than there are names to
  // keep.
  for (std::size_t i = 0; i <= kMaxNamedDownloads; ++i) media.add_file("DCIM/" + std::to_string(i) + ".jpg", "x");
  auto many = harness.make_camera(usb_phone_facts("p2"));
  many->set_media(media.items());
  many->set_download_faults({{SimCamera::kEveryFile, {SimDownloadFault::Kind::stall, ""}}});
  harness.browser.plug(many);
  harness.advance(6s);
  // Each copy stalls, so all of them are under way together and the last request pushes out the
  // name of the first.
  for (std::size_t i = 0; i <= kMaxNamedDownloads; ++i)
    harness.send("get\tp2\t" + std::to_string(i) + "\t" + folder.path().string() + "\t" + std::to_string(i) + ".part");
  harness.clear_events();
  harness.browser.unplug(many);
  harness.loop.run_until_idle();
  const auto events = harness.events();
  // The limit plus one failures and one removal make the limit plus two.
  ASSERT_EQ(events.size(), kMaxNamedDownloads + 2) << "every failure, then the removal";
  EXPECT_EQ(events[0]["path"], "") << "the oldest name gave way, so its answer names no file";
  EXPECT_EQ(events[1]["path"], "1.part");
  // Failures come in the order of the requests, so the last one sits just before the removal.
  EXPECT_EQ(events[kMaxNamedDownloads]["path"], std::to_string(kMaxNamedDownloads) + ".part");
}

}  // namespace
}  // namespace qv
