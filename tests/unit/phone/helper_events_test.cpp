/*
 * Feeds JSON events straight into apply_helper_event() and checks what they leave in a HelperLink,
 * without a process or a thread. Device events create or update an entry, catalogue events give it
 * a file list, whole or in pieces, and locked, looking and removed events change its state.
 * Download events bypass the devices and go to the queue in download_slot if a copy has put one
 * there. Each test has its own link, and a phone needs a device event before its catalogue counts.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "phone/helper/helper_link.h"

namespace qv {
namespace {

using json = nlohmann::json;

// Adds the event type and the fixed id "A", so repeated calls on one link update the same entry.
json device_event(json fields) {
  fields["ev"] = "device";
  fields["id"] = "A";
  return fields;
}

TEST(HelperEvents, DeviceEventsKeepNamesOnlyFromIdentifiedDevices) {
  HelperLink link;
  apply_helper_event(link, device_event({{"vid", 0}, {"name", "Pixel"}, {"kind", "android"}, {"product", "P"}}));
  // This reference is read again after each later event, so device events must update the entry in
  // place and not replace it.
  const HelperDevice& device = link.devices.at("A");
  EXPECT_EQ(device.id, "A");
  EXPECT_EQ(device.name, "") << "vid 0: the name is not taken";
  EXPECT_EQ(device.vid, 0);
  EXPECT_EQ(device.kind, "android");
  EXPECT_EQ(device.product, "P");
  // A new phone counts as looking until its first catalogue, and the unset catalog tells "not
  // listed yet" from "listed, but empty".
  EXPECT_TRUE(device.looking);
  EXPECT_FALSE(device.catalog);

  apply_helper_event(link, device_event({{"vid", 1452}, {"name", "LOC:0x1234"}, {"kind", "iphone"}}));
  EXPECT_EQ(device.vid, 0) << "a LOC: name is a placeholder";
  EXPECT_EQ(device.name, "");
  EXPECT_EQ(device.kind, "iphone") << "a known vid sets the kind";

  apply_helper_event(link, device_event({{"vid", 1452}, {"name", "Ann"}, {"serial", "F2"}, {"kind", "iphone"}, {"product", ""}}));
  EXPECT_EQ(device.vid, 1452);
  EXPECT_EQ(device.name, "Ann");
  EXPECT_EQ(device.serial, "F2");
  EXPECT_EQ(device.product, "P") << "an empty product keeps the old one";

  // With vid 0 the kind is filled in only while none is set: the first event gave a new entry
  // "android", but here "iphone" stays.
  apply_helper_event(link, device_event({{"vid", 0}, {"kind", "android"}}));
  EXPECT_EQ(device.kind, "iphone") << "vid 0 changes a kind that is already set";
}

TEST(HelperEvents, VendorIdsAreLow16BitsOfNonNegativeIntegers) {
  const struct {
    json vid;
    // 70000 is 65536 + 4464, so its low 16 bits are 4464. The JSON type counts as well as the
    // value: 1452.0 is a floating-point number and gives 0, as do text, null and arrays.
    uint16_t stored;
  } cases[] = {
      {70000, 4464}, {1452, 1452}, {-5, 0}, {1452.5, 0}, {1452.0, 0}, {"1452", 0}, {nullptr, 0}, {json::array(), 0},
  };
  for (const auto& c : cases) {
    HelperLink link;
    apply_helper_event(link, device_event({{"vid", c.vid}, {"name", "N"}, {"kind", "android"}}));
    EXPECT_EQ(link.devices.at("A").vid, c.stored) << c.vid.dump();
  }
}

TEST(HelperEvents, CatalogueKeepsEachEntryAtItsOwnPosition) {
  HelperLink link;
  apply_helper_event(link, device_event({{"vid", 4}, {"name", "N"}, {"kind", "android"}}));
  // An element needs a text path and more than the path alone, which drops the second, third and
  // last. A bad number does not drop its element but turns into 0: "big", -1, and
  // 18446744073709551615, which is too large for a signed 64-bit value. The -5 in third place is
  // kept, and a fourth value is ignored.
  apply_helper_event(link, json::parse(R"({"ev":"catalog","id":"A","files":[
      ["DCIM/a.jpg", 1000, 1700000000],
      ["DCIM/only-path"],
      [5, 6, 7],
      ["DCIM/b.jpg", "big", -5],
      ["DCIM/c.jpg", -1, 18446744073709551615, "extra"],
      "not an array"]})"));
  const HelperDevice& device = link.devices.at("A");
  ASSERT_TRUE(device.catalog);
  const std::vector<CatalogEntry> expected{
      {"DCIM/a.jpg", 1000, 1700000000, 0},
      {"DCIM/b.jpg", 0, -5, 3},  // the fourth element: a "get" must name index 3, not 1
      {"DCIM/c.jpg", 0, 0, 4},
  };
  EXPECT_EQ(*device.catalog, expected);
  EXPECT_FALSE(device.looking);
}

TEST(HelperEvents, CatalogueWithoutFilesIsPresentButNotReady) {
  HelperLink link;
  apply_helper_event(link, device_event({{"vid", 4}, {"kind", "android"}}));
  // A files value that is not an array still sets the catalogue, as an empty one.
  apply_helper_event(link, {{"ev", "catalog"}, {"id", "A"}, {"files", "none"}});
  ASSERT_TRUE(link.devices.at("A").catalog);
  EXPECT_TRUE(link.devices.at("A").catalog->empty());
  apply_helper_event(link, {{"ev", "catalog"}, {"id", "B"}, {"files", json::array({json::array({"x", 1, 1})})}});
  EXPECT_EQ(link.devices.count("B"), 0u) << "a catalogue for an unknown phone is dropped";
}

// Builds a catalogue event for phone "A". The position `at` is that of the piece's first element
// in the whole list; without it the event carries the whole list.
json catalogue(const std::string& ev, json files, std::optional<uint64_t> at = std::nullopt) {
  json event{{"ev", ev}, {"id", "A"}, {"files", std::move(files)}};
  // Tests whether a position was given, not its value, so a first piece at 0 still carries "at".
  if (at) event["at"] = *at;
  return event;
}

// A catalogue in pieces counts once it is whole; a piece that is missing, or a line that could not
// be read, leaves the phone's list unknown until a whole one comes.
TEST(HelperEvents, CatalogueInPiecesAndOneThatIsNotKnown) {
  HelperLink link;
  apply_helper_event(link, device_event({{"vid", 4}, {"kind", "android"}}));
  const HelperDevice& device = link.devices.at("A");
  // Dereferences the catalogue, so call it only once a list has been taken.
  const auto entries = [&] {
    std::vector<std::string> seen;
    for (const CatalogEntry& entry : *device.catalog) seen.push_back(entry.path + "@" + std::to_string(entry.index));
    return seen;
  };
  // The element with only a path gives no entry but still takes position 1, which is why the next
  // piece starts at 2.
  apply_helper_event(link, catalogue("catalog_part", json::parse(R"([["a", 1, 1], ["only a path"]])"), 0));
  apply_helper_event(link, catalogue("catalog_part", json::parse(R"([["c", 1, 1]])"), 2));
  EXPECT_FALSE(device.catalog) << "not before the list is whole";
  // The closing piece has the type "catalog" and must start where the pieces so far end, here at
  // 3.
  apply_helper_event(link, catalogue("catalog", json::parse(R"([["d", 1, 1]])"), 3));
  ASSERT_TRUE(device.catalog);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a@0", "c@2", "d@3"}));
  // Counts elements listed, not entries kept: a, the unread one, c and d make 4, while the
  // catalogue holds 3.
  EXPECT_EQ(device.catalog_listed, 4u);
  EXPECT_EQ(device.catalog_loss, CatalogLoss::none);
  EXPECT_TRUE(lists_its_files(device));
  const uint64_t whole = device.catalog_stamp;

  HelperEventQueue queue = make_helper_event_queue();
  link.download_slot.emplace(std::move(queue.sender));
  // Three ways to lose a list: a gap (two elements from 0, then a closing piece at 3), a closing
  // piece at 1 with no piece before it, and a line that could not be read at all.
  const std::vector<std::function<void()>> losses = {
      [&] {  // the piece at 2 never came
        apply_helper_event(link, catalogue("catalog_part", json::parse(R"([["x", 1, 1], ["y", 1, 1]])"), 0));
        apply_helper_event(link, catalogue("catalog", json::parse(R"([["z", 1, 1]])"), 3));
      },
      [&] { apply_helper_event(link, catalogue("catalog", json::parse(R"([["z", 1, 1]])"), 1)); },
      [&] { apply_unreadable_helper_line(link); },
  };
  for (size_t i = 0; i < losses.size(); ++i) {
    SCOPED_TRACE(i);
    const uint64_t before = device.catalog_stamp;
    const std::vector<std::string> known = entries();
    losses[i]();
    EXPECT_EQ(device.catalog_loss, CatalogLoss::unreadable);
    EXPECT_FALSE(lists_its_files(device));
    EXPECT_GT(device.catalog_stamp, before) << "the helper's list changed";
    // The stamp before the loss is kept, so that a list taken under it can still be matched.
    EXPECT_EQ(device.previous_catalog_stamp, before);
    EXPECT_EQ(entries(), known) << "the last one known stays to be shown";
    // Ends the loss, so that the next round starts from a known list and its own loss shows up.
    apply_helper_event(link, catalogue("catalog", json::parse(R"([["a", 1, 1]])")));
    EXPECT_EQ(device.catalog_loss, CatalogLoss::none) << "a whole catalogue is known again";
  }
  EXPECT_GT(device.catalog_stamp, whole);
  // No waiting is needed, because the event was queued during the call above. Of the three losses
  // only the unreadable line sends one, so the second receive finds nothing; it times out and is
  // not closed, since the slot still holds the sender.
  const auto told = queue.receiver.receive(std::chrono::seconds(0));
  ASSERT_EQ(told.outcome, HelperEventReceiver::Outcome::event);
  EXPECT_EQ(told.event, (json{{"ev", kUnreadableLineEvent}})) << "a waiting copy hears of an unreadable line";
  EXPECT_EQ(queue.receiver.receive(std::chrono::seconds(0)).outcome, HelperEventReceiver::Outcome::timed_out);
}

// A list longer than any phone's, by its elements or by its paths, is given up as soon as it grows
// past the bounds: nothing of it is held while the rest of it comes, the last list known stays to
// be shown, and the next whole list is taken again. A list as long as the bounds is taken.
TEST(HelperEvents, CatalogueLongerThanAnyPhonesIsGivenUp) {
  const std::string path10 = "DCIM/a.jpg";  // 10 bytes
  // "unread" and 7 count towards the element bound but add no path bytes, so the two bounds can be
  // tested apart.
  const json five = json::array({json::array({path10, 1, 1}), json::array({path10, 1, 1}), "unread", 7,
                                 json::array({path10, 1, 1})});  // 5 elements, 30 bytes of paths
  const struct {
    const char* name;
    // The element bound comes first, then the bound on path bytes. Two pieces of `five` make 10
    // elements and 60 bytes: bounds of 10 and 60 take them, while 9 or 59 give the list up.
    CatalogBounds bounds;
    std::vector<json> events;  // of the list, first to last
    bool taken;
  } cases[] = {
      {"as many elements as the bound", {10, 1000}, {catalogue("catalog_part", five, 0), catalogue("catalog", five, 5)}, true},
      {"an element more", {9, 1000}, {catalogue("catalog_part", five, 0), catalogue("catalog", five, 5)}, false},
      {"as many path bytes as the bound", {100, 60}, {catalogue("catalog_part", five, 0), catalogue("catalog", five, 5)}, true},
      {"a path byte more", {100, 59}, {catalogue("catalog_part", five, 0), catalogue("catalog", five, 5)}, false},
      {"one line", {4, 1000}, {catalogue("catalog", five)}, false},
      {"pieces past the bound that never end",
       {9, 1000},
       {catalogue("catalog_part", five, 0), catalogue("catalog_part", five, 5), catalogue("catalog_part", five, 10),
        catalogue("catalog_part", five, 99)},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HelperLink link;
    link.catalog_bounds = c.bounds;
    apply_helper_event(link, device_event({{"vid", 4}, {"kind", "android"}}));
    const HelperDevice& device = link.devices.at("A");
    // A list must be known before the long one comes, or there would be nothing to keep and no
    // stamp to compare.
    apply_helper_event(link, catalogue("catalog", json::parse(R"([["known", 1, 1]])")));
    const uint64_t known = device.catalog_stamp;
    for (const json& event : c.events) apply_helper_event(link, event);
    if (c.taken) {
      EXPECT_EQ(device.catalog_loss, CatalogLoss::none);
      // Three readable entries from each of the two pieces; the other four elements are only
      // counted.
      EXPECT_EQ(device.catalog->size(), 6u);
      continue;
    }
    EXPECT_EQ(device.catalog_loss, CatalogLoss::too_long);
    EXPECT_FALSE(lists_its_files(device));
    // In the case that never ends, the later pieces, even the one at 99 that does not follow on,
    // must not raise the stamp again.
    EXPECT_EQ(device.catalog_stamp, known + 1) << "given up once, whatever more of it comes";
    EXPECT_EQ(device.catalog->size(), 1u) << "the last list known stays to be shown";
    // Checks the capacity because a cleared vector has size 0 but may still hold its memory.
    EXPECT_TRUE(!device.pieces || device.pieces->entries.capacity() == 0) << "nothing of it is held";
    // A piece at 0 starts a new list and ends the skipping. The closing piece may be empty: it
    // only has to start at 1, after the single element.
    apply_helper_event(link, catalogue("catalog_part", json::parse(R"([["next", 1, 1]])"), 0));
    apply_helper_event(link, catalogue("catalog", json::array(), 1));
    EXPECT_EQ(device.catalog_loss, CatalogLoss::none) << "the next whole list is taken";
    EXPECT_EQ(device.catalog->at(0).path, "next");
  }
}

// The list of a phone that restricts access (a locked phone) is not its list of files.
TEST(HelperEvents, CatalogueThatCameWhileThePhoneWasLocked) {
  HelperLink link;
  apply_helper_event(link, device_event({{"vid", 4}, {"kind", "android"}}));
  const HelperDevice& device = link.devices.at("A");
  apply_helper_event(link, {{"ev", "locked"}, {"id", "A"}, {"on", true}});
  apply_helper_event(link, catalogue("catalog", json::parse(R"([["a", 1, 1]])")));
  // The lock state is stored with the list when it arrives, so unlocking the phone later does not
  // make an old list count.
  EXPECT_TRUE(device.catalog_locked);
  EXPECT_FALSE(lists_its_files(device));
  apply_helper_event(link, {{"ev", "locked"}, {"id", "A"}, {"on", false}});
  EXPECT_FALSE(lists_its_files(device)) << "until a list comes from the unlocked phone";
  apply_helper_event(link, catalogue("catalog", json::array()));
  EXPECT_FALSE(lists_its_files(device)) << "an empty list is no list of files either";
  apply_helper_event(link, catalogue("catalog", json::parse(R"([["a", 1, 1]])")));
  EXPECT_TRUE(lists_its_files(device));
}

TEST(HelperEvents, LockedLookingAndRemoved) {
  HelperLink link;
  apply_helper_event(link, device_event({{"vid", 4}, {"kind", "android"}}));
  HelperDevice& device = link.devices.at("A");
  const struct {
    // Only the JSON value true locks. Each odd value follows a true, so 1 and "true" are seen to
    // clear the lock and not merely to leave it unset.
    json on;
    bool locked;
  } cases[] = {{true, true}, {false, false}, {true, true}, {1, false}, {true, true}, {"true", false}};
  for (const auto& c : cases) {
    apply_helper_event(link, {{"ev", "locked"}, {"id", "A"}, {"on", c.on}});
    EXPECT_EQ(device.locked, c.locked) << c.on.dump();
  }
  apply_helper_event(link, {{"ev", "catalog"}, {"id", "A"}, {"files", json::array()}});
  EXPECT_FALSE(device.looking);
  apply_helper_event(link, {{"ev", "looking"}, {"id", "A"}});
  EXPECT_TRUE(device.looking);
  apply_helper_event(link, {{"ev", "LOOKING"}, {"id", "A"}});
  // This removes the entry that `device` refers to, so `device` must not be used from here on.
  apply_helper_event(link, {{"ev", "removed"}, {"id", "A"}});
  EXPECT_TRUE(link.devices.empty());
}

TEST(HelperEvents, DownloadEventsGoOnlyToAWaitingCopy) {
  HelperLink link;
  apply_helper_event(link, {{"ev", "got"}, {"ok", true}, {"path", "x"}});  // nobody waits: dropped
  EXPECT_TRUE(link.devices.empty());

  HelperEventQueue queue = make_helper_event_queue();
  link.download_slot.emplace(std::move(queue.sender));
  apply_helper_event(link, {{"ev", "bytes"}, {"n", 10}});
  apply_helper_event(link, {{"ev", "got"}, {"ok", true}, {"path", "x"}});
  auto first = queue.receiver.receive(std::chrono::seconds(0));
  auto second = queue.receiver.receive(std::chrono::seconds(0));
  ASSERT_EQ(first.outcome, HelperEventReceiver::Outcome::event);
  EXPECT_EQ(first.event["n"], 10);
  EXPECT_EQ(second.event["path"], "x");
  EXPECT_TRUE(link.download_slot) << "the slot stays until the copy empties it";

  // Emptying the slot destroys the sender, which the receiver reports as closed instead of timed
  // out.
  link.download_slot.reset();
  EXPECT_EQ(queue.receiver.receive(std::chrono::seconds(0)).outcome, HelperEventReceiver::Outcome::closed);
}

// A value that is not text, a missing key and a JSON value that is not an object all give an empty
// string, so callers need no type check of their own.
TEST(HelperEvents, StringFieldsAreTextOnly) {
  EXPECT_EQ(json_string_field({{"k", "v"}}, "k"), "v");
  EXPECT_EQ(json_string_field({{"k", 1}}, "k"), "");
  EXPECT_EQ(json_string_field({{"k", "v"}}, "other"), "");
  EXPECT_EQ(json_string_field(json::array({"k"}), "k"), "");
}

}  // namespace
}  // namespace qv
