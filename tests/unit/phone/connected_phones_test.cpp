/*
 * Checks how a raw HelperDevice becomes the ConnectedPhone that is shown: its name, brand, label
 * and key. The first test feeds single devices to connected_phone_from(), and the second fills the
 * shared helper link and reads it back through connected_phones(), so it resets that link before
 * and after. The last test covers the vendor lookup alone.
 */
#include <gtest/gtest.h>

#include "fakes/phone/helper_link_fixture.h"
#include "phone/helper/connected_phones.h"
#include "phone/details/phone_makers.h"

namespace qv {
namespace {

HelperDevice device(std::string name, uint16_t vid, std::string kind, std::string product = {}) {
  HelperDevice d;
  d.id = "ID";
  d.name = std::move(name);
  d.vid = vid;
  d.kind = std::move(kind);
  d.product = std::move(product);
  d.serial = "S1";
  return d;
}

// A lower-case model code still finds its name, and what follows the model is ignored: "SM-F741U1"
// gives Galaxy Z Flip6. The label keeps the device's own name and gains " iPad" when the product
// says iPad and the name does not, so "Ann's iPad" stays as it is.
TEST(ConnectedPhones, NamesBrandsAndLabels) {
  const struct {
    HelperDevice from;
    const char* name;
    const char* brand;
    const char* label;
  } cases[] = {
      {device("sm-s928b", 0x04E8, "android"), "Galaxy S24 Ultra", "Samsung", "sm-s928b"},
      {device("SM-F741U1", 0x04E8, "android"), "Galaxy Z Flip6", "Samsung", "SM-F741U1"},
      {device("SM-S92", 0x04E8, "android"), "SM-S92", "Samsung", "SM-S92"},       // six bytes only
      {device("SM-A546B", 0x04E8, "android"), "SM-A546B", "Samsung", "SM-A546B"},  // code not in the table
      {device("", 0, "iphone", "My IPAD Pro"), "iPad", "Apple", " iPad"},
      {device("", 0x05AC, "iphone", "iPhone"), "iPhone", "Apple", ""},
      {device("", 0, "android"), "Android phone", "", ""},
      {device("Kid's tablet", 0x05AC, "iphone", "iPad"), "Kid's tablet", "Apple", "Kid's tablet iPad"},
      {device("Ann's iPad", 0x05AC, "iphone", "iPad"), "Ann's iPad", "Apple", "Ann's iPad"},
      {device("Pixel 8", 0x18D1, "android"), "Pixel 8", "Google", "Pixel 8"},
      {device("Odd", 0x1234, "android"), "Odd", "", "Odd"},
      {device("Odd", 0, "iphone"), "Odd", "Apple", "Odd"},
  };
  for (const auto& c : cases) {
    const ConnectedPhone phone = connected_phone_from(c.from);
    EXPECT_EQ(phone.name, c.name) << c.from.name << "/" << c.from.product;
    EXPECT_EQ(phone.brand, c.brand) << c.from.name;
    EXPECT_EQ(phone.label, c.label) << c.from.name;
    EXPECT_EQ(phone.key, "mac-ID");
    EXPECT_EQ(phone.id, "ID");
    EXPECT_EQ(phone.kind, c.from.kind);
    EXPECT_EQ(phone.serial, "S1");
  }
}

TEST(ConnectedPhones, ListedByteWiseByNameFromTheLink) {
  test::reset_helper_link();
  test::MissingHelperProgram missing;  // the start attempt fails and leaves the phones alone
  {
    // The inner scope gives up the lock before connected_phones() needs the same link.
    auto link = lock_helper_link();
    for (const char* name : {"b", "A", "Ab", "\xC3\x89milie"}) {
      HelperDevice& d = link->devices[name];
      d.id = name;
      d.name = name;
      d.kind = "android";
    }
  }
  std::vector<std::string> names;
  for (const ConnectedPhone& phone : connected_phones()) names.push_back(phone.name);
  // Bytes decide the order: "A" is 0x41, "b" is 0x62 and the accented letter starts with 0xC3, so
  // it comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Ab", "b", "\xC3\x89milie"}));
  EXPECT_EQ(connected_phone_with_key(connected_phones(), "mac-b")->name, "b");
  EXPECT_FALSE(connected_phone_with_key(connected_phones(), "b"));
  test::reset_helper_link();
}

TEST(PhoneMakers, VendorNamesAndTheAppleDefault) {
  EXPECT_EQ(vendor_name(0x2A70, ""), "OnePlus");
  // A known vendor id outweighs the kind; "iphone" decides only when the id names nobody.
  EXPECT_EQ(vendor_name(0x2D95, "iphone"), "vivo");
  EXPECT_EQ(vendor_name(0, "iphone"), "Apple");
  EXPECT_EQ(vendor_name(0, "android"), "");
  EXPECT_EQ(vendor_name(0, "iPhone"), "") << "the kind must be exactly iphone";
}

}  // namespace
}  // namespace qv
