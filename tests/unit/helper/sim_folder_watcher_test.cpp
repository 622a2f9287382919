/*
 * Plays phones from folders on disk: a subfolder with a readable device.json becomes a camera, and
 * its media folder the camera's contents. The watcher polls on the harness loop and plugs into the
 * harness browser, so the helper's events show the work of both. Marker files beside device.json
 * hide the media or make copies fail or stall, and later polls notice when they change.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/helper/helper_harness.h"
#include "fakes/common/temp_folder.h"
#include "helper/sim/sim_folder_watcher.h"

namespace qv {
namespace {

using namespace qv::testing;
using namespace qv::test;
using nlohmann::json;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

class SimFolder : public ::testing::Test {
 protected:
  // Starts on an empty folder, so what a test writes is picked up by a later poll.
  void SetUp() override { watcher.start(); }

  fs::path device(const std::string& folder_name) { return sim.path() / folder_name; }
  // Lets the watcher see the folder and the helper settle.
  void settle() { harness.advance(7s); }

  // Order matters: the watcher is built from sim and the harness, so it is declared last and
  // destroyed first.
  TempFolder sim;
  TempFolder downloads;
  HelperHarness harness;
  SimFolderWatcher watcher{harness.loop, harness.browser, sim.path()};
};

TEST_F(SimFolder, DeviceFolderPlugsInAndItsMediaBecomeTheCatalogue) {
  write_test_file(device("ann") / "media/DCIM/100APPLE/IMG_0001.JPG", "jpeg bytes");
  write_test_file(device("ann") / "media/DCIM/100APPLE/IMG_0002.MOV", "movie");
  // The byte FF is not valid UTF-8 and must reach the event as the replacement character EF BF BD.
  // The linked folder below adds no row, which leaves three.
  write_test_file(device("ann") / "media" / "odd\xFFname.jpg", "x");
  fs::create_directory_symlink(downloads.path(), device("ann") / "media/link");
  harness.advance(1s);
  EXPECT_TRUE(harness.events().empty()) << "no device.json yet, no device";

  write_test_file(device("ann") / "device.json",
             R"({"name":"Ann's iPhone","persistent_id":"00008030-AB","vendor_id":1452,"product_id":4776,)"
             R"("serial":"F2LX","product":"iPhone"})");
  settle();
  auto events = harness.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], (json{{"ev", "device"}, {"id", "00008030-AB"}, {"name", "Ann's iPhone"}, {"vid", 1452},
                             {"pid", 4776}, {"serial", "F2LX"}, {"kind", "iphone"}, {"product", "iPhone"}}));
  const json& files = events[3]["files"];
  ASSERT_EQ(files.size(), 3u) << files.dump();
  EXPECT_EQ(files[0][0], "DCIM/100APPLE/IMG_0001.JPG");
  EXPECT_EQ(files[0][1], 10);
  EXPECT_GT(files[0][2].get<std::int64_t>(), 1'600'000'000);
  EXPECT_EQ(files[2][0], "odd\xEF\xBF\xBDname.jpg");

  harness.clear_events();
  harness.send("get\t00008030-AB\t1\t" + downloads.path().string() + "\tmovie.part");
  EXPECT_EQ(harness.events().back(), (json{{"ev", "got"}, {"ok", true}, {"path", "movie.part"}}));
  EXPECT_EQ(read_test_file(downloads.path() / "movie.part"), "movie");

  harness.clear_events();
  // The catalogue still lists the deleted file at position 0, so the failure shows up at copy
  // time; no partial file may stay behind.
  fs::remove(device("ann") / "media/DCIM/100APPLE/IMG_0001.JPG");
  harness.send("get\t00008030-AB\t0\t" + downloads.path().string() + "\tgone.part");
  EXPECT_EQ(harness.events().back()["msg"],
            "The file could not be read from the phone (No such file or directory).");
  EXPECT_FALSE(fs::exists(downloads.path() / "gone.part"));

  harness.clear_events();
  fs::remove_all(device("ann"));
  harness.advance(1s);
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "removed"}, {"id", "00008030-AB"}}}));
}

TEST_F(SimFolder, NeedsOkMarkerHidesTheFilesUntilRemoved) {
  write_test_file(device("p") / "media/DCIM/a.jpg", "a");
  write_test_file(device("p") / "needs-ok", "");
  write_test_file(device("p") / "device.json", R"({"persistent_id":"p","vendor_id":4100})");
  settle();
  auto events = harness.events();
  // The restriction does not stop the settling: it still ends in a catalogue, but an empty one
  // although a.jpg exists.
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking", "locked", "device", "catalog"}));
  EXPECT_EQ(events[2]["on"], true);
  EXPECT_TRUE(events[4]["files"].empty());
  EXPECT_EQ(events[0]["kind"], "android");

  harness.clear_events();
  fs::remove(device("p") / "needs-ok");
  // An empty catalogue is followed by a new look after 5 s, which is not due yet, so this
  // "looking" comes from the lifted restriction.
  harness.advance(1s);
  EXPECT_EQ(harness.event_names(), (Names{"locked", "looking"}));
  EXPECT_EQ(harness.events()[0]["on"], false);
  harness.advance(15s);
  EXPECT_EQ(harness.event_names().back(), "catalog");
  EXPECT_EQ(harness.events().back()["files"].size(), 1u);
}

TEST_F(SimFolder, DownloadFaultFilesMakeCopiesFailOrStall) {
  write_test_file(device("p") / "media/a.jpg", "a");
  write_test_file(device("p") / "media/b.jpg", "b");
  // A line names a path inside media; for failures, a tab and the message to report follow it.
  write_test_file(device("p") / "download-fails", "a.jpg\tThe card is damaged.\n");
  write_test_file(device("p") / "download-stalls", "b.jpg\n");
  write_test_file(device("p") / "device.json", R"({"persistent_id":"p"})");
  settle();
  harness.clear_events();
  harness.send("get\tp\t0\t" + downloads.path().string() + "\tx");
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "got"}, {"ok", false}, {"msg", "The card is damaged."}, {"path", "x"}}}));
  harness.clear_events();
  harness.send("get\tp\t1\t" + downloads.path().string() + "\tx");
  // A stalled copy sends one "bytes" event and then neither an end nor an error, even after five
  // minutes.
  harness.advance(5min);
  EXPECT_EQ(harness.event_names(), (Names{"bytes"}));

  fs::remove(device("p") / "download-fails");
  harness.advance(1s);
  harness.clear_events();
  harness.send("get\tp\t0\t" + downloads.path().string() + "\tx");
  EXPECT_EQ(harness.events().back()["ok"], true) << "the fault files are read again";
}

TEST_F(SimFolder, DescriptionSetsIdentityTransportAndReadiness) {
  write_test_file(device("net") / "device.json", R"({"persistent_id":"net","transport":"network"})");
  write_test_file(device("slow") / "device.json", R"({"uuid":"U-1","name":"Slow","ready_after_ms":3000})");
  write_test_file(device("bad") / "device.json", R"({"vendor_id":"apple"})");
  write_test_file(device("bad2") / "device.json", "not json");
  // Of the four folders just "slow" gives events: the helper ignores the network device, and the
  // two bad descriptions plug in nothing.
  harness.advance(500ms);  // the next poll plugs them in
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking"}));
  // ready_after_ms counts from the plug at 500 ms, so readiness comes at 3500 ms and not a
  // millisecond sooner.
  harness.advance(2999ms);
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking"}));
  EXPECT_EQ(harness.events()[0]["id"], "U-1");
  harness.advance(1ms);
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking", "device"}));

  harness.clear_events();
  write_test_file(device("bad") / "device.json", R"({"vendor_id":1452})");
  harness.advance(1s);
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking", "device"})) << "a mended description plugs in";
  // With neither persistent_id nor uuid in the description, the id is "phone".
  EXPECT_EQ(harness.events()[0]["id"], "phone");
  harness.clear_events();
  fs::remove_all(device("net"));
  harness.advance(1s);
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "removed"}, {"id", "net"}}}));
}

}  // namespace
}  // namespace qv
