// The details of one phone, built from caches: makers other than Apple, the Apple rules by brand,
// the last look, the iCloud Photos folder, and the JSON form.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fakes/app/test_home.h"
#include "fakes/common/scoped_env.h"
#include "phone/details/iphone_serial.h"
#include "phone/look/phone_info.h"
#include "phone/look/phone_look_cache.h"

namespace qv {
namespace {

// The id is the key without its "mac-" prefix. It has to be taken before the key is moved from,
// and `substr` throws if a key has fewer than four characters.
ConnectedPhone phone(std::string key, std::string name, std::string label, std::string kind, std::string serial = "") {
  ConnectedPhone p;
  p.id = key.substr(4);
  p.key = std::move(key);
  p.name = std::move(name);
  p.label = std::move(label);
  p.kind = std::move(kind);
  p.serial = std::move(serial);
  return p;
}

// A details cache whose queries are only counted, and a multiplexer that answers as told.
struct Sources {
  // The queries are kept here and never run, so their count shows what was started while the
  // phone's details stay unknown.
  std::vector<std::function<void()>> started;
  bool multiplexer = true;
  // The clock is fixed, and the last function takes the place of starting a thread. It captures
  // `this`, so a `Sources` must stay where it was built and not be copied or moved.
  IphoneDetailsCache cache{{[] { return int64_t{1'700'000'000}; }, PhoneStepLimits{},
                            [this](std::function<void()> query) { started.push_back(std::move(query)); }}};
  // The result points back into this object, which has to outlive it.
  PhoneInfoSources sources() { return {[this] { return multiplexer; }, &cache}; }
};

TEST(PhoneInfo, OtherMakersShowNameAndLabel) {
  Sources s;
  PhoneInfo galaxy = phone_info(phone("mac-G", "Galaxy S24", "SM-S921B", "android"), s.sources());
  // The phone's kind is just "android", so the brand comes from its name or label.
  EXPECT_EQ(galaxy.brand, "samsung");
  EXPECT_EQ(galaxy.model, "Galaxy S24");
  EXPECT_EQ(galaxy.model_code, "SM-S921B");
  EXPECT_FALSE(galaxy.apple_driver);
  EXPECT_FALSE(galaxy.apple_service);
  // -1 means not known, as distinct from a yes or a no.
  EXPECT_EQ(galaxy.trusted, -1);

  PhoneInfo pixel = phone_info(phone("mac-P", "Pixel 8", "Pixel 8", "android", "ABC"), s.sources());
  // A label that only repeats the name is not shown a second time as a model code.
  EXPECT_EQ(pixel.model_code, "");
  EXPECT_TRUE(s.started.empty());
}

TEST(PhoneInfo, AppleRulesFollowTheBrandNotTheKind) {
  Sources s;
  // The kind says "android" but the name says iPhone, and the Apple rules still apply.
  PhoneInfo info = phone_info(phone("mac-I", "Ann's iPhone", "", "android", "0000-8030-abc"), s.sources());
  EXPECT_EQ(info.brand, "apple");
  EXPECT_TRUE(info.apple_driver);
  EXPECT_TRUE(info.apple_service);
  EXPECT_EQ(info.model, "");  // nothing known before the first query ends
  EXPECT_EQ(info.trusted, -1);
  EXPECT_EQ(s.started.size(), 1u);
  // The cache keys its queries by the cleaned serial: dashes are dropped and letters put in upper
  // case, so "0000-8030-abc" becomes "00008030ABC".
  EXPECT_TRUE(s.cache.query_running("00008030ABC"));
}

TEST(PhoneInfo, NoQueryWithoutASerialOrAMultiplexer) {
  Sources s;
  (void)phone_info(phone("mac-I", "iPhone", "", "iphone", "---"), s.sources());
  // The serial "---" has nothing left once its dashes are dropped, so there is no phone to ask
  // about.
  EXPECT_TRUE(s.started.empty());

  s.multiplexer = false;
  // Here the serial is usable, and the missing multiplexer alone prevents the query. The driver
  // flag stays true because it follows from the brand.
  PhoneInfo info = phone_info(phone("mac-I", "iPhone", "", "iphone", "F2LX"), s.sources());
  EXPECT_FALSE(info.apple_service);
  EXPECT_TRUE(info.apple_driver);
  EXPECT_TRUE(s.started.empty());
}

TEST(PhoneInfo, CarriesTheLastLookOfItsKey) {
  Sources s;
  PhoneLook look;
  look.files = 2;
  look.bytes = 30;
  look.media = 1;
  look.oldest = "2023-04";
  look.newest = "2024-01";
  look.at = 1'700'000'100;
  // Looks are stored by phone key through a free function, outside `s`, so this test uses a key of
  // its own. The 5 and 500 are the files and bytes already on the drive.
  store_phone_look("mac-L", {look, 5, 500});
  PhoneInfo info = phone_info(phone("mac-L", "Pixel 8", "Pixel 8", "android"), s.sources());
  ASSERT_TRUE(info.look);
  EXPECT_EQ(*info.look, look);
  EXPECT_EQ(info.on_drive_files, 5u);
  EXPECT_EQ(info.on_drive_bytes, 500u);
  EXPECT_EQ(phone_info_json(info)["look"].dump(),
            R"({"files":2,"bytes":30,"media":1,"oldest":"2023-04","newest":"2024-01","storage_total":0,)"
            R"("storage_free":0,"problem":"","at":1700000100})");
  // The same name and label under another key finds no look.
  EXPECT_FALSE(phone_info(phone("mac-M", "Pixel 8", "Pixel 8", "android"), s.sources()).look);
}

TEST(PhoneInfo, ICloudPhotosInsidePictures) {
  test::TestHome home;
  Sources s;
  const ConnectedPhone iphone = phone("mac-I", "iPhone", "", "iphone");
  // A Photos library in the same place must not be taken for the iCloud Photos folder.
  std::filesystem::create_directories(home.home() / "Pictures" / "Photos Library.photoslibrary");
  EXPECT_EQ(phone_info(iphone, s.sources()).icloud_photos, "");
  std::filesystem::create_directories(home.home() / "Pictures" / "iCloud Photos");
  EXPECT_EQ(phone_info(iphone, s.sources()).icloud_photos, (home.home() / "Pictures" / "iCloud Photos").string());
  // The folder exists by now, but it is reported for Apple phones only.
  EXPECT_EQ(phone_info(phone("mac-A", "Pixel", "", "android"), s.sources()).icloud_photos, "");
}

}  // namespace
}  // namespace qv
