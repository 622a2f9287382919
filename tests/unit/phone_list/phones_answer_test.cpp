// The phones answer: phones the helper reports, phones seen only on USB, and phones that are away.
#include <gtest/gtest.h>

#include "fakes/app/command_harness.h"
#include "commands/phone_list_commands.h"
#include "phone/look/phones_answer.h"
#include "phone_list_fixture.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;

// Sets up phones from three sources and checks how list_phones merges them: devices in the helper
// link, vendor and product numbers printed by a fake ioreg, and phones remembered in the settings.
// Settings are written first and phones plugged in after, then the list is read once and checked
// row by row. The later tests check the same rows in the forms they leave in: the JSON with its
// key order, the reply of the phones command, and the report, which gets its phones through an
// installed source.
class PhonesAnswer : public test::PhoneListFixture {};

// The media count matters to the tests: with 0, the list reports last_ok as 0 whatever time is
// stored here.
PhoneSetting stored(std::string key, std::string name, std::string kind, bool on, int64_t last_ok, uint64_t media) {
  PhoneSetting setting;
  setting.key = std::move(key);
  setting.name = std::move(name);
  setting.kind = std::move(kind);
  setting.on = on;
  setting.last_ok = last_ok;
  setting.last.media = media;
  // Read from setting.name, because the parameter was moved from above.
  setting.last.name = setting.name;
  return setting;
}

// ordered_json iterates in insertion order, so comparing this vector checks the order of the keys
// as well as their presence.
std::vector<std::string> keys_of(const ojson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(PhonesAnswer, HelperPhonesWithTheirSettings) {
  Settings settings = with_destination();
  settings.phones = {stored("mac-A", "Ann's phone", "android", false, 1'700'000'000, 0),
                     stored("mac-B", "Ben", "iphone", true, 1'700'000'500, 12)};
  // Differs from the stored name "Ben", which shows below that a stored folder wins over the name.
  settings.phones[1].folder = "Ben's iPhone";
  ASSERT_FALSE(write_settings(settings));
  // The three catalogues cover the states: one entry gives ready, while an empty catalogue and a
  // missing one both give needs_ok.
  plug("A", "Pixel 8", "android", std::vector<CatalogEntry>{{"DCIM/a.jpg", 5, 0, 0}});
  plug("B", "Ben's iPhone", "iphone", std::vector<CatalogEntry>{});
  plug("C", "Zed", "android", std::nullopt);

  // In the order of the helper's names.
  const std::vector<PhoneStatus> phones = list_phones();
  // Sorted by what the helper calls them: Ben's iPhone, Pixel 8, Zed. By stored name, Ann's phone
  // would come first.
  ASSERT_EQ(phones.size(), 3u);
  const std::string phones_dir = (home_.home() / "Drive" / "Backup" / "Phones").string();
  // Waiting for the OK, copying on, a good last copy, a folder of its own.
  EXPECT_EQ(phones[0].key, "mac-B");
  EXPECT_EQ(phones[0].state, "needs_ok");
  EXPECT_TRUE(phones[0].on);
  EXPECT_EQ(phones[0].last_ok, 1'700'000'500);
  EXPECT_EQ(phones[0].last.media, 12u);
  EXPECT_EQ(phones[0].folder, phones_dir + "/Ben's iPhone");
  EXPECT_EQ(phones[0].info.brand, "apple");
  EXPECT_TRUE(phones[0].info.apple_driver);
  EXPECT_FALSE(phones[0].info.apple_service);
  // Ready with copying off: named as stored; a last copy that found nothing is no good copy.
  EXPECT_EQ(phones[1].key, "mac-A");
  EXPECT_EQ(phones[1].name, "Ann's phone");
  EXPECT_EQ(phones[1].state, "ready");
  EXPECT_TRUE(phones[1].plugged);
  EXPECT_FALSE(phones[1].on);
  EXPECT_EQ(phones[1].last_ok, 0);
  EXPECT_EQ(phones[1].folder, phones_dir + "/Ann's phone");
  // The stored name replaces the shown name alone; the helper's name is still there as the model.
  EXPECT_EQ(phones[1].info.model, "Pixel 8");
  // Never stored: its own name, no catalogue yet.
  EXPECT_EQ(phones[2].name, "Zed");
  EXPECT_EQ(phones[2].state, "needs_ok");
  EXPECT_FALSE(phones[2].on);
  EXPECT_EQ(phones[2].last, PhoneRun{});
  EXPECT_EQ(phones[2].folder, phones_dir + "/Zed");
}

TEST_F(PhonesAnswer, UsbOnlyPhonesAndAwayPhones) {
  // ioreg prints decimal numbers and the keys use hex: 1452 and 4776 become 05ac:12a8, 6353 and
  // 20193 become 18d1:4ee1. The second and third devices are not listed as phones.
  system_.add_program("/usr/sbin/ioreg",
                      "\"idVendor\" = 1452\n\"idProduct\" = 4776\n"   // an iPhone
                      "\"idVendor\" = 1452\n\"idProduct\" = 4784\n"   // another Apple product
                      "\"idVendor\" = 4660\n\"idProduct\" = 1\n"      // an unknown maker
                      "\"idVendor\" = 6353\n\"idProduct\" = 20193\n");  // Google
  Settings settings = default_settings();
  settings.phones = {stored("usb:05ac:12a8", "Old", "iphone", true, 1'700'000'000, 0),
                     stored("mac-X", "Sam's Galaxy", "android", true, 1'700'000'000, 3),
                     stored("mac-Y", "Off", "android", false, 1'700'000'000, 3)};
  ASSERT_FALSE(write_settings(settings));

  const std::vector<PhoneStatus> phones = list_phones();
  // Two phones seen on USB, then two that are away; mac-Y is left out because its copying is off.
  ASSERT_EQ(phones.size(), 4u);
  EXPECT_EQ(phones[0].key, "usb:05ac:12a8");
  // Named from what USB shows, although a setting with this very key stores the name "Old".
  EXPECT_EQ(phones[0].name, "iPhone");
  EXPECT_EQ(phones[0].kind, "iphone");
  EXPECT_EQ(phones[0].state, "not_sharing");
  EXPECT_TRUE(phones[0].plugged);
  EXPECT_EQ(phones[0].info.brand, "apple");
  EXPECT_TRUE(phones[0].info.apple_driver);
  EXPECT_EQ(phones[1].key, "usb:18d1:4ee1");
  EXPECT_EQ(phones[1].name, "Google phone");
  EXPECT_EQ(phones[1].kind, "android");
  EXPECT_EQ(phones[1].info.brand, "google");
  EXPECT_FALSE(phones[1].info.apple_driver);
  // Away: also a setting whose phone shows as only charging; never one with copying off.
  EXPECT_EQ(phones[2].key, "usb:05ac:12a8");
  EXPECT_EQ(phones[2].state, "away");
  EXPECT_FALSE(phones[2].plugged);
  EXPECT_TRUE(phones[2].on);
  EXPECT_EQ(phones[2].last_ok, 0);  // its last copy found nothing
  EXPECT_EQ(phones[2].info.brand, "apple");
  EXPECT_EQ(phones[3].key, "mac-X");
  EXPECT_EQ(phones[3].last_ok, 1'700'000'000);
  // The name "Sam's Galaxy" does not make an away phone samsung here.
  EXPECT_EQ(phones[3].info.brand, "android");
  EXPECT_EQ(phones[3].folder, "");  // no destination
  EXPECT_EQ(phones[3].last.media, 3u);
}

TEST_F(PhonesAnswer, JsonFormsKeepEveryKeyInOrder) {
  // Nearly everything stays at its default, so the text below also pins the defaults, such as
  // trusted at -1 and look as null.
  PhoneStatus status;
  status.key = "mac-A";
  status.info.brand = "android";
  const ojson json = phone_status_json(status);
  EXPECT_EQ(keys_of(json), (std::vector<std::string>{"key", "name", "kind", "state", "plugged", "on", "last_ok",
                                                     "folder", "last", "info"}));
  EXPECT_EQ(keys_of(json["last"]),
            (std::vector<std::string>{"name", "files", "bytes", "kept", "media", "oldest", "newest", "also_in_backup",
                                      "folder", "on_phone_files", "on_phone_bytes", "storage_total", "storage_free",
                                      "problem", "errors"}));
  EXPECT_EQ(json["last_ok"], 0);
  EXPECT_EQ(json["info"].dump(),
            R"({"brand":"android","model":"","model_code":"","os":"","connector":"","fast_usb":false,)"
            R"("apple_service":false,"apple_driver":false,"apple_reached":false,"trusted":-1,"look":null,)"
            R"("on_drive_files":0,"on_drive_bytes":0,"icloud_photos":""})");
  // Both numbers are padded to four lower-case hex digits: 0x4E8 becomes 04e8 and 0x12 becomes
  // 0012.
  EXPECT_EQ(usb_phone_key(UsbPhone{0x4E8, 0x12}), "usb:04e8:0012");
}

TEST_F(PhonesAnswer, TheCommandAnswersTheListAndAnEmptyOneWithoutPhones) {
  test::CommandHarness commands;
  test::CommandReply none = commands.call("phones");
  ASSERT_TRUE(none.ok) << none.refusal();
  // No phones gives an empty array, not null.
  EXPECT_EQ(none.value, ojson::array());

  // Plugged in between two calls, so the second reply shows that the command does not repeat its
  // first answer.
  plug("A", "Pixel 8", "android", std::nullopt);
  test::CommandReply one = commands.call("phones");
  ASSERT_TRUE(one.ok);
  ASSERT_EQ(one.value.size(), 1u);
  EXPECT_EQ(one.value[0]["key"], "mac-A");
  EXPECT_EQ(one.value[0]["state"], "needs_ok");
}

TEST_F(PhonesAnswer, ThePcReportReadsTheLivePhones) {
  Settings settings = with_destination();
  settings.phones = {stored("mac-A", "Ann's phone", "android", true, 1'700'000'000, 4)};
  ASSERT_FALSE(write_settings(settings));
  plug("A", "Pixel 8", "android", std::vector<CatalogEntry>{{"DCIM/a.jpg", 5, 0, 0}});
  install_phone_report_source();
  const std::vector<ReportPhone> phones = report_phones();
  // The source outlives this test unless it is removed. That happens before the first assertion on
  // the phones, since a failing ASSERT returns at once and would leave it installed for later
  // tests.
  set_report_phone_source({});
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_EQ(phones[0].key, "mac-A");
  EXPECT_EQ(phones[0].name, "Ann's phone");
  EXPECT_EQ(phones[0].kind, "android");
  EXPECT_EQ(phones[0].state, "ready");
  EXPECT_TRUE(phones[0].on);
  // The last copy found 4 media files, so the stored time is passed on.
  EXPECT_EQ(phones[0].last_ok, 1'700'000'000);
  EXPECT_EQ(phones[0].folder, (home_.home() / "Drive" / "Backup" / "Phones" / "Ann's phone").string());
  EXPECT_EQ(phones[0].last.media, 4u);
}

}  // namespace
}  // namespace qv
