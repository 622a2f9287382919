/*
 * Checks that a catalogue is cut into pieces of bounded size that join, in order, into the whole
 * list. The first test calls catalog_pieces directly with a tiny limit; the second sends a big
 * simulated phone through the helper and follows the resulting events, where each piece's "at"
 * must equal the number of entries listed before it.
 */
#include <gtest/gtest.h>

#include "fakes/helper/helper_harness.h"
#include "helper/catalog_pieces.h"
#include "helper/sim/sim_media.h"

namespace qv {
namespace {

using namespace qv::testing;
using nlohmann::json;

TEST(CatalogPieces, EntriesAreCutInOrderAndALargeOneGoesAlone) {
  const json small = json::array({"a.jpg", 1, 2});  // 15 bytes written out, 16 with its comma
  const json large = json::array({std::string(100, 'x'), 1, 2});
  struct Case {
    const char* what;
    json entries;
    std::vector<std::pair<size_t, size_t>> pieces;  // at, number of entries
  };
  // An empty list still gives one empty piece. The large entry exceeds the limit of 48 by itself,
  // yet it is neither split nor dropped, and its small neighbours are not joined across it because
  // order is kept.
  for (const Case& c : std::vector<Case>{
           {"nothing", json::array(), {{0, 0}}},
           {"three that fit", json::array({small, small, small}), {{0, 3}}},
           {"four that do not", json::array({small, small, small, small}), {{0, 3}, {3, 1}}},
           {"one too large for any piece", json::array({small, large, small}), {{0, 1}, {1, 1}, {2, 1}}},
       }) {
    SCOPED_TRACE(c.what);
    const std::vector<CatalogPiece> pieces = catalog_pieces(c.entries, 48);
    std::vector<std::pair<size_t, size_t>> shape;
    json joined = json::array();
    for (const CatalogPiece& piece : pieces) {
      shape.emplace_back(piece.at, piece.files.size());
      for (const json& entry : piece.files) joined.push_back(entry);
    }
    // The shape shows where the cuts fall; the joined list shows that no entry was lost, doubled
    // or moved.
    EXPECT_EQ(shape, c.pieces);
    EXPECT_EQ(joined, c.entries);
  }
}

// A phone of a hundred thousand files: its catalogue comes in bounded lines that join, in
// order, into the whole list.
TEST(CatalogPieces, BigPhonesCatalogueComesInBoundedLines) {
  HelperHarness harness;
  SimMediaBuilder media;
  constexpr int kFiles = 100000;
  // The folder changes every 1000 files, so file 12345 is DCIM/112APPLE/IMG_12345.JPG; the check
  // below rebuilds the same name from its running count.
  for (int i = 0; i < kFiles; ++i) media.add_file("DCIM/" + std::to_string(100 + i / 1000) + "APPLE/IMG_" + std::to_string(i) + ".JPG", "x");
  auto camera = harness.make_camera(usb_phone_facts("big"));
  camera->set_media(media.items());
  harness.browser.plug(camera);
  harness.advance(6s);

  size_t listed = 0;
  std::vector<std::string> names;
  for (const json& event : harness.events()) {
    const std::string ev = event["ev"];
    if (ev != "catalog_part" && ev != "catalog") continue;
    names.push_back(ev);
    // The extra 100 bytes leave room for the fields of the event around its entries.
    EXPECT_LE(event.dump().size(), kMaxCatalogPieceBytes + 100) << "a line is bounded";
    EXPECT_EQ(event.value("at", size_t{0}), listed) << "each piece says where it begins";
    for (const json& entry : event["files"]) {
      ASSERT_EQ(entry[0], "DCIM/" + std::to_string(100 + listed / 1000) + "APPLE/IMG_" + std::to_string(listed) + ".JPG");
      ++listed;
    }
  }
  EXPECT_EQ(listed, static_cast<size_t>(kFiles));
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.back(), "catalog") << "the last piece says the list is whole";
  EXPECT_EQ(std::count(names.begin(), names.end(), "catalog"), 1);
}

}  // namespace
}  // namespace qv
