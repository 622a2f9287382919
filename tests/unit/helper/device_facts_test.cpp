/*
 * Checks how the raw facts a phone reports become values fit for the helper's events: an id, a
 * kind, a path, a time and finally one line of JSON. The facts may be absent, badly encoded or out
 * of range, so most cases are about which fallback is taken and how broken bytes are replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "helper/catalog_entry.h"
#include "helper/device_identity.h"
#include "helper/event_line.h"
#include "helper/sim/sim_media.h"

namespace qv {
namespace {

// Each step adds a preferred fact while the weaker ones stay set, which proves the order of
// preference.
TEST(DeviceFacts, HelperIdFallsBackFromPersistentIdToUuidToNameToPhone) {
  DeviceFacts facts;
  EXPECT_EQ(helper_id_of(facts), "phone");
  facts.name = "Ann's phone";
  EXPECT_EQ(helper_id_of(facts), "Ann's phone");
  facts.uuid = "UUID-1";
  EXPECT_EQ(helper_id_of(facts), "UUID-1");
  facts.persistent_id = "0x1a2b";
  EXPECT_EQ(helper_id_of(facts), "0x1a2b");
  // 0xFF cannot occur in UTF-8; it becomes U+FFFD, the bytes EF BF BD.
  facts.persistent_id = "bad\xFFid";
  EXPECT_EQ(helper_id_of(facts), "bad\xEF\xBF\xBDid");
}

TEST(DeviceFacts, KindIsIphoneForAppleOrAnIphoneOrIpadProduct) {
  struct Case {
    int vendor;
    std::optional<std::string> product;
    const char* kind;
  };
  const Case cases[] = {
      {0x05AC, std::nullopt, "iphone"}, {0x05AC, "Camera", "iphone"}, {0x18D1, "iPhone 15", "iphone"},
      {0x18D1, "IPAD Pro", "iphone"},   {0, "my ipad", "iphone"},     {0x04E8, "Galaxy S23", "android"},
      {0x04E8, std::nullopt, "android"}, {0, "", "android"},
  };
  for (const auto& c : cases) {
    DeviceFacts facts;
    facts.usb_vendor_id = c.vendor;
    facts.product_kind = c.product;
    EXPECT_EQ(device_kind_of(facts), c.kind) << c.vendor << " " << c.product.value_or("(none)");
  }
}

TEST(DeviceFacts, PathJoinsNamedFoldersTopDown) {
  SimMediaBuilder media;
  auto nested = media.add_file("DCIM/100APPLE/IMG_0001.JPG", "x");
  auto top = media.add_file("top.jpg", "x");
  EXPECT_EQ(path_of(*nested), "DCIM/100APPLE/IMG_0001.JPG");
  EXPECT_EQ(path_of(*top), "top.jpg");

  // Folders with no name or an empty one are left out of the path without breaking the chain to
  // their parents, and a file with no name is called "file".
  auto dcim = std::make_shared<CameraFolder>();
  dcim->name = "DCIM";
  auto unnamed = std::make_shared<CameraFolder>();
  unnamed->parent = dcim;
  auto empty_name = std::make_shared<CameraFolder>();
  empty_name->name = "";
  empty_name->parent = unnamed;
  CameraFile file;
  file.parent = empty_name;
  EXPECT_EQ(path_of(file), "DCIM/file");
  file.parent = dcim;
  file.name = "caf\xE9.jpg";  // Latin-1 bytes from a badly behaved device
  EXPECT_EQ(path_of(file), "DCIM/caf\xEF\xBF\xBD.jpg");
}

TEST(DeviceFacts, ModificationTimeFallsBackToCreationAndDropsTheFraction) {
  CameraFile file;
  EXPECT_EQ(modification_time_of(file), 0);
  file.creation_date = 1'600'000'000.9;
  EXPECT_EQ(modification_time_of(file), 1'600'000'000);
  file.modification_date = 1'700'000'000.7;
  EXPECT_EQ(modification_time_of(file), 1'700'000'000);
  // The fraction is cut toward zero, so -1.5 gives -1, not -2.
  file.modification_date = -1.5;
  EXPECT_EQ(modification_time_of(file), -1);
  // Converting a double too large for the integer type is undefined in C++, so the value has to be
  // bounded first.
  file.modification_date = 1e300;
  EXPECT_EQ(modification_time_of(file), std::numeric_limits<std::int64_t>::max());
  // NaN gives 0 although a creation date is still set: the fallback is for an absent date only.
  file.modification_date = std::nan("");
  EXPECT_EQ(modification_time_of(file), 0);
}

TEST(EventLine, IsOneCompactObjectWithOneLineFeedAndValidUtf8) {
  // The line feed inside the name is escaped, so the only raw one ends the line.
  auto line = event_line({{"ev", "device"}, {"name", "a\nb\xC3"}, {"vid", 1452}});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "{\"ev\":\"device\",\"name\":\"a\\nb\xEF\xBF\xBD\",\"vid\":1452}\n");
  EXPECT_FALSE(event_line(nlohmann::json::array({1, 2})));
}

}  // namespace
}  // namespace qv
