// The maker key, the serial form, the model names and the plug of a phone, and how phone text is shown.
#include <gtest/gtest.h>

#include <string>

#include "phone/details/brand_key.h"
#include "phone/details/iphone_model.h"
#include "phone/details/iphone_serial.h"
#include "phone/details/phone_text.h"

namespace qv {
namespace {

// Checks the functions that turn raw phone facts into the words shown to people, each from plain
// values and with no fixture. This helper fills the four fields the brand test works with and
// leaves the rest of ConnectedPhone at its defaults. The other tests pass strings straight in:
// serials, type codes such as "iPhone15,4", and names as a phone might send them. Tables pair each
// input with its expected result, and the input is printed on failure to show which row broke.
ConnectedPhone phone(std::string brand, std::string name, std::string label, std::string kind) {
  ConnectedPhone p;
  p.brand = std::move(brand);
  p.name = std::move(name);
  p.label = std::move(label);
  p.kind = std::move(kind);
  return p;
}

TEST(BrandKey, FirstMakerWordAnywhereInBrandNameAndLabel) {
  struct Case {
    ConnectedPhone phone;
    std::string key;
  };
  // A maker word in the text outweighs the kind, so "Ann's IPHONE" is apple even as an android
  // phone. The kind decides when no word matches: iphone gives apple, while android and camera
  // both give android.
  const Case cases[] = {
      {phone("", "Galaxy S24", "SM-S921B", "android"), "samsung"},
      {phone("", "Algebra phone", "", "android"), "lg"},               // "lg" inside a longer word
      {phone("", "Ann's IPHONE", "", "android"), "apple"},            // any letter case, kind aside
      {phone("Apple Inc.", "Pixel look-alike", "", "android"), "apple"},  // table order decides
      {phone("", "motoring", "", "android"), "android"},               // neither "motorola" nor "moto "
      {phone("", "moto g84", "", "android"), "motorola"},
      {phone("", "Redmi Note 13", "", "android"), "xiaomi"},
      {phone("", "My phone", "", "iphone"), "apple"},                  // no word: by kind
      {phone("", "My phone", "", "android"), "android"},
      {phone("", "", "", "camera"), "android"},
      {phone("Google", "", "", "android"), "google"},
      {phone("", "", "Nokia G42", "android"), "nokia"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brand_key(c.phone), c.key) << c.phone.brand << " | " << c.phone.name << " | " << c.phone.label;
}

TEST(NormalizeSerial, DropsDashesAndUpperCases) {
  // Dashes go wherever they stand, so a serial written with them and one written without compare
  // equal. Text of dashes alone ends up empty, the same as no serial.
  EXPECT_EQ(normalize_serial("0000-8030-abc"), "00008030ABC");
  EXPECT_EQ(normalize_serial("00008030-001A2B3C4D5E802E"), "00008030001A2B3C4D5E802E");
  EXPECT_EQ(normalize_serial("---"), "");
  EXPECT_EQ(normalize_serial(""), "");
}

TEST(IphoneModel, EveryKnownTypeHasItsName) {
  // The names cannot be worked out from the numbers: iPhone14,5 is an iPhone 13 while iPhone14,7
  // is an iPhone 14.
  const std::pair<const char*, const char*> table[] = {
      {"iPhone10,1", "iPhone 8"},          {"iPhone10,4", "iPhone 8"},
      {"iPhone10,2", "iPhone 8 Plus"},     {"iPhone10,5", "iPhone 8 Plus"},
      {"iPhone10,3", "iPhone X"},          {"iPhone10,6", "iPhone X"},
      {"iPhone11,2", "iPhone XS"},         {"iPhone11,4", "iPhone XS Max"},
      {"iPhone11,6", "iPhone XS Max"},     {"iPhone11,8", "iPhone XR"},
      {"iPhone12,1", "iPhone 11"},         {"iPhone12,3", "iPhone 11 Pro"},
      {"iPhone12,5", "iPhone 11 Pro Max"}, {"iPhone12,8", "iPhone SE (2nd generation)"},
      {"iPhone13,1", "iPhone 12 mini"},    {"iPhone13,2", "iPhone 12"},
      {"iPhone13,3", "iPhone 12 Pro"},     {"iPhone13,4", "iPhone 12 Pro Max"},
      {"iPhone14,4", "iPhone 13 mini"},    {"iPhone14,5", "iPhone 13"},
      {"iPhone14,2", "iPhone 13 Pro"},     {"iPhone14,3", "iPhone 13 Pro Max"},
      {"iPhone14,6", "iPhone SE (3rd generation)"}, {"iPhone14,7", "iPhone 14"},
      {"iPhone14,8", "iPhone 14 Plus"},    {"iPhone15,2", "iPhone 14 Pro"},
      {"iPhone15,3", "iPhone 14 Pro Max"}, {"iPhone15,4", "iPhone 15"},
      {"iPhone15,5", "iPhone 15 Plus"},    {"iPhone16,1", "iPhone 15 Pro"},
      {"iPhone16,2", "iPhone 15 Pro Max"}, {"iPhone17,1", "iPhone 16 Pro"},
      {"iPhone17,2", "iPhone 16 Pro Max"}, {"iPhone17,3", "iPhone 16"},
      {"iPhone17,4", "iPhone 16 Plus"},    {"iPhone17,5", "iPhone 16e"},
  };
  // Guards the test's own table against a lost row; adding a model means raising this count.
  ASSERT_EQ(std::size(table), 36u);
  for (const auto& [type, name] : table) EXPECT_EQ(iphone_model_name(type), name) << type;
}

TEST(IphoneModel, OtherTypesFallThrough) {
  EXPECT_EQ(iphone_model_name(""), "");
  // An iPhone type outside the table comes back unchanged, so there is still something to show.
  // iPad types are cut down to "iPad", whatever their numbers.
  EXPECT_EQ(iphone_model_name("iPhone18,1"), "iPhone18,1");  // newer than the table
  EXPECT_EQ(iphone_model_name("iPhone9,1"), "iPhone9,1");    // older
  EXPECT_EQ(iphone_model_name("iphone15,4"), "iphone15,4");  // case matters
  EXPECT_EQ(iphone_model_name("iPad13,18"), "iPad");
  EXPECT_EQ(iphone_model_name("iPad"), "iPad");
  EXPECT_EQ(iphone_model_name("iPod9,1"), "iPod9,1");
}

TEST(IphonePlug, FromTheTypeNumbers) {
  struct Case {
    std::string type;
    std::string connector;
    bool fast;
  };
  // The connector comes from comparing numbers: 15,3 is still Lightning, 15,4 and later are USB-C,
  // even types the name table lacks. Fast USB is not assumed for such types, as 16,3 and 18,1
  // show. Both numbers must be there and parse fully; 4294967295, the largest 32-bit value, passes
  // and one more gives no connector.
  const Case cases[] = {
      {"iPhone15,4", "USB-C", false},    {"iPhone15,3", "Lightning", false}, {"iPhone16,2", "USB-C", true},
      {"iPhone16,1", "USB-C", true},     {"iPhone17,1", "USB-C", true},      {"iPhone17,3", "USB-C", false},
      {"iPhone18,1", "USB-C", false},    {"iPhone16,3", "USB-C", false},     {"iPhone14,8", "Lightning", false},
      {"iPhone10,1", "Lightning", false}, {"iPhone+15,+4", "USB-C", false},
      {"iPhone15", "", false},           {"iPhone,4", "", false},            {"iPhone15,", "", false},
      {"iPhone-1,2", "", false},         {"iPhone4294967296,1", "", false},  {"iPhone15,4a", "", false},
      {"iPhone4294967295,1", "USB-C", false}, {"iPad13,18", "", false},      {"iPod9,1", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    IphonePlug plug = iphone_plug(c.type);
    EXPECT_EQ(plug.connector, c.connector) << c.type;
    EXPECT_EQ(plug.fast_usb, c.fast) << c.type;
  }
}

TEST(PhoneText, RepairsControlsAndBoundsLength) {
  EXPECT_EQ(phone_text("100APPLE"), "100APPLE");
  EXPECT_EQ(phone_text("Ann\xE2\x80\x99s iPhone"), "Ann\xE2\x80\x99s iPhone");
  // A name cannot start a report line of its own, nor carry bytes that are not UTF-8.
  EXPECT_EQ(phone_text("a\nRESULT: x\r\t\x7F\xC2\x85\xE2\x80\xA8"),
            "a\xEF\xBF\xBDRESULT: x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // Each unreadable byte or control character becomes one U+FFFD, the three bytes EF BF BD. Above,
  // the two-byte U+0085 and the three-byte U+2028 are replaced by one each.
  EXPECT_EQ(phone_text("ok\xFF"), "ok\xEF\xBF\xBD");

  const std::string limit(kPhoneTextMaxChars, 'x');
  // Text exactly at the limit stays whole; one character more is cut and an ellipsis marks the
  // cut.
  EXPECT_EQ(phone_text(limit), limit);
  EXPECT_EQ(phone_text(limit + "y"), limit + "\xE2\x80\xA6");
  // A huge name costs no more than the shown part.
  const std::string huge(1u << 20, '\xC3');
  const std::string shown = phone_text(huge);
  // The limit counts characters, not bytes: every lone C3 turns into a three-byte U+FFFD, and the
  // last 3 bytes are the ellipsis.
  EXPECT_EQ(shown.size(), kPhoneTextMaxChars * 3 + 3);
}

}  // namespace
}  // namespace qv
