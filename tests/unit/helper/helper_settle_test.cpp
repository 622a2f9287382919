/*
 * Drives the helper through a fake device browser and a clock that the tests move by hand, then
 * compares the events it sent. A plugged phone gives "device", "looking" and, once its session is
 * ready, a second "device"; its item count is then sampled every 2 s until it holds still, and
 * "catalog" follows. An empty catalogue, a "rescan" command or a lifted access restriction starts
 * the looking again. Answers to commands join the same event list, so tests clear it to see what
 * one step added.
 */
#include <gtest/gtest.h>

#include "fakes/helper/helper_harness.h"
#include "fakes/common/temp_folder.h"
#include "helper/sim/sim_media.h"

namespace qv {
namespace {

using namespace qv::testing;
using namespace qv::test;
using nlohmann::json;
using Names = std::vector<std::string>;

std::vector<CameraItemPtr> photos(int count) {
  SimMediaBuilder media;
  for (int i = 0; i < count; ++i) media.add_file("DCIM/IMG_" + std::to_string(i) + ".JPG", "x");
  return media.items();
}

class HelperSettle : public ::testing::Test {
 protected:
  // A phone whose session is ready at once, plugged in at time 0.
  std::shared_ptr<SimCamera> plug(const std::string& id, std::vector<CameraItemPtr> items) {
    auto camera = harness.make_camera(usb_phone_facts(id));
    camera->set_media(std::move(items));
    harness.browser.plug(camera);
    // Runs the work due now without moving the clock, so the times in a test count from the moment
    // of plugging in.
    harness.loop.run_until_idle();
    return camera;
  }

  HelperHarness harness;
};

TEST_F(HelperSettle, SteadyListGivesItsCatalogueAtTheThirdTick) {
  plug("p1", photos(2));
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking", "device"}));
  // Ticks fall at 2, 4 and 6 s: the first takes a count and the next two must find it unchanged.
  // One millisecond before the third, nothing has been added yet.
  harness.advance(5999ms);
  EXPECT_EQ(harness.events().size(), 3u);
  harness.advance(1ms);
  auto events = harness.events();
  ASSERT_EQ(events.size(), 4u);
  // A files row holds path, size in bytes and time in whole seconds; the content "x" gives size 1,
  // and an item added without a time gives 0.
  EXPECT_EQ(events[3], (json{{"ev", "catalog"},
                             {"id", "p1"},
                             {"files", {{"DCIM/IMG_0.JPG", 1, 0}, {"DCIM/IMG_1.JPG", 1, 0}}}}));
  EXPECT_EQ(events[0], (json{{"ev", "device"}, {"id", "p1"}, {"name", "Phone"}, {"vid", 0x18D1},
                             {"pid", 0x4EE1}, {"serial", ""}, {"kind", "android"}, {"product", ""}}));
  harness.advance(60s);
  EXPECT_EQ(harness.events().size(), 4u) << "the timer stops once the catalogue is out";
}

TEST_F(HelperSettle, GrowingListWaitsForTwoEqualCountsInARow) {
  auto camera = plug("p1", photos(10));
  harness.advance(2s);  // tick 1: 10
  camera->set_media(photos(20));
  // The change from 10 to 20 at tick 2 starts the run of equal counts again; tick 3 is the first
  // match and tick 4 the second, so the catalogue moves from 6 s to 8 s.
  harness.advance(4s);  // ticks 2 and 3: 20, 20
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking", "device"}));
  harness.advance(2s);  // tick 4: 20 again
  auto events = harness.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3]["files"].size(), 20u);
}

TEST_F(HelperSettle, ItemsThatAreNotFilesCountButAreLeftOut) {
  SimMediaBuilder media;
  media.add_file("DCIM/a.jpg", "abc", 1'700'000'000.5);
  auto folder = std::make_shared<CameraFolder>();
  folder->name = "DCIM";
  media.add_item(folder);
  plug("p1", media.items());
  harness.advance(6s);
  // The folder item gets no row, and the time 1700000000.5 loses its half second.
  EXPECT_EQ(harness.events().back()["files"], (json{{"DCIM/a.jpg", 3, 1'700'000'000}}));
}

TEST_F(HelperSettle, EmptyListGivesAnEmptyCatalogueThenLooksAgainWhilePlugged) {
  plug("p1", {});
  harness.advance(6s);
  auto events = harness.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3], (json{{"ev", "catalog"}, {"id", "p1"}, {"files", json::array()}}));
  harness.clear_events();
  // The empty catalogue came at 6 s, so the next look is at 11 s, the session is ready at 12 s and
  // the second catalogue follows at 18 s. The round then repeats at 23, 24 and 30 s.
  harness.advance(5s);
  EXPECT_EQ(harness.event_names(), (Names{"looking"}));
  harness.advance(1s);  // the session opens again and is ready
  EXPECT_EQ(harness.event_names(), (Names{"looking", "device"}));
  harness.advance(6s);
  EXPECT_EQ(harness.event_names(), (Names{"looking", "device", "catalog"}));
  harness.advance(12s);
  EXPECT_EQ(harness.event_names(), (Names{"looking", "device", "catalog", "looking", "device", "catalog"}));
}

TEST_F(HelperSettle, UnpluggedDuringTheWaitLeavesRemovedLast) {
  auto camera = plug("p1", {});
  harness.advance(8s);  // empty catalogue at 6 s; the rescan would come at 11 s
  harness.browser.unplug(camera);
  harness.advance(60s);
  auto names = harness.event_names();
  EXPECT_EQ(names, (Names{"device", "looking", "device", "catalog", "removed"}));
}

TEST_F(HelperSettle, UnpluggedWhileSettlingSendsNoCatalogue) {
  auto camera = plug("p1", photos(3));
  harness.advance(3s);
  harness.browser.unplug(camera);
  harness.advance(20s);
  EXPECT_EQ(harness.event_names(), (Names{"device", "looking", "device", "removed"}));
}

TEST_F(HelperSettle, SecondDeviceWithTheSameIdReplacesTheFirst) {
  auto first = plug("same", photos(1));
  auto second = plug("same", photos(5));
  harness.advance(6s);
  auto events = harness.events();
  EXPECT_EQ(events.back()["files"].size(), 5u) << "the catalogue is the stored, second device's";
  // Removal goes by id, not by camera object: unplugging the first camera forgets the entry that
  // now holds the second.
  harness.browser.unplug(first);
  harness.advance(1s);
  EXPECT_EQ(harness.events().back(), (json{{"ev", "removed"}, {"id", "same"}}));
  harness.clear_events();
  harness.send("get\tsame\t0\t/tmp\tx");
  EXPECT_EQ(harness.events().at(0)["msg"], "The phone is not connected any more.");
  harness.send("rescan\tsame");
  EXPECT_EQ(harness.events().size(), 1u) << "a forgotten id is not rescanned";
}

TEST_F(HelperSettle, NonUsbDeviceIsIgnoredButItsRemovalIsSent) {
  auto facts = usb_phone_facts("net1");
  facts.transport_type = "ICTransportTypeTCPIP";
  auto network = harness.make_camera(facts);
  facts.persistent_id = "none1";
  facts.transport_type.reset();
  auto unknown = harness.make_camera(facts);
  harness.browser.plug(network);
  harness.browser.plug(unknown);
  harness.advance(20s);
  EXPECT_TRUE(harness.events().empty());
  EXPECT_FALSE(network->session_open());
  // The helper reports a removal without checking that it ever announced the device, so a receiver
  // must accept "removed" for an id it does not know.
  harness.browser.unplug(network);
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "removed"}, {"id", "net1"}}}));
}

TEST_F(HelperSettle, AccessRestrictionIsReportedAndLiftingItRescans) {
  auto camera = plug("p1", photos(2));
  harness.advance(6s);
  harness.clear_events();
  camera->set_access_restricted(true);
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "locked"}, {"id", "p1"}, {"on", true}}}));
  harness.clear_events();
  camera->set_access_restricted(false);
  harness.loop.run_until_idle();
  EXPECT_EQ(harness.events(), (std::vector<json>{{{"ev", "locked"}, {"id", "p1"}, {"on", false}},
                                                 {{"ev", "looking"}, {"id", "p1"}}}));
  harness.advance(7s);
  EXPECT_EQ(harness.event_names(), (Names{"locked", "looking", "device", "catalog"}));
}

TEST_F(HelperSettle, RescanKeepsTheLastCatalogueUntilANewOneComes) {
  TempFolder folder;
  auto camera = plug("p1", photos(2));
  harness.advance(6s);
  harness.send("rescan\tp1");
  EXPECT_EQ(harness.event_names().back(), "looking");
  EXPECT_FALSE(camera->session_open());
  harness.clear_events();
  // The fields are id, zero-based position in the last catalogue, target folder and file name. The
  // session is closed here, so the position refers to the earlier list.
  harness.send("get\tp1\t1\t" + folder.path().string() + "\tcopy");
  EXPECT_EQ(harness.events().back(), (json{{"ev", "got"}, {"ok", true}, {"path", "copy"}}));
  harness.advance(1s);
  EXPECT_TRUE(camera->session_open());
}

TEST_F(HelperSettle, QuitEndsOnlyOnTheExactWord) {
  harness.send("QUIT");
  EXPECT_FALSE(harness.quit_called);
  // Just the first field is compared, case included, so further fields do not stop it.
  harness.send("quit\tnow");
  EXPECT_TRUE(harness.quit_called);
}

}  // namespace
}  // namespace qv
