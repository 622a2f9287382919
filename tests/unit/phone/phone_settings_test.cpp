/*
 * Checks how a phone gets its saved setting and how that setting is switched on or off. A new
 * phone gets a folder name that no phone in the list uses yet. `apply_set_phone` looks for the key
 * in the saved settings first and asks the helper for a connected phone only when the key is
 * unknown, so the fixture supplies both a temporary home and a fake helper.
 */
#include <gtest/gtest.h>

#include "app/settings.h"
#include "fakes/app/test_home.h"
#include "fakes/phone/fake_helper_peer.h"
#include "phone/job/phone_settings.h"

namespace qv {
namespace {

PhoneSetting stored(std::string key, std::string folder) {
  PhoneSetting setting;
  setting.key = std::move(key);
  setting.folder = std::move(folder);
  return setting;
}

TEST(PhoneSettings, FolderNamesOfNewPhones) {
  std::vector<PhoneSetting> phones;
  const auto add = [&](const std::string& name) {
    ConnectedPhone phone;
    phone.key = "mac-" + std::to_string(phones.size());
    phone.name = name;
    // The new setting is made against the phones added so far and then joins them, so each result
    // below depends on the calls before it, and their order matters.
    phones.push_back(new_phone_setting(phone, true, phones));
    return phones.back().folder;
  };
  EXPECT_EQ(add("iPhone"), "iPhone");
  EXPECT_EQ(add("iPhone"), "iPhone (2)");
  EXPECT_EQ(add("iPhone"), "iPhone (3)");
  EXPECT_EQ(add("IPHONE"), "IPHONE (4)") << "A to Z compare without case";
  EXPECT_EQ(add(""), "Phone");
  // Names with nothing left after trimming share the fallback "Phone" and are numbered like any
  // other repeated name.
  EXPECT_EQ(add("  "), "Phone (2)");
  EXPECT_EQ(add("..."), "Phone (3)");
  EXPECT_EQ(add("???"), "___");
  EXPECT_EQ(add("Ann: work"), "Ann_ work");
  EXPECT_EQ(phones.back().name, "Ann: work") << "the name itself is kept as it is";
  EXPECT_EQ(new_phone_folder_name("\xC3\xA9t\xC3\xA9", {stored("a", "\xC3\x89T\xC3\x89")}), "\xC3\xA9t\xC3\xA9")
      << "only A to Z fold";
}

class PhoneSettingsChange : public ::testing::Test {
 protected:
  test::TestHome home;
  test::FakeHelperPeer helper;
};

TEST_F(PhoneSettingsChange, SwitchesAKnownPhoneAndAddsAConnectedOne) {
  ASSERT_FALSE(update_settings([](Settings& settings) {
    // This phone is never added to the helper, so it can only be found in the settings. Its other
    // fields get values of their own, so that a reset of any of them would show.
    PhoneSetting known = stored("mac-K", "Kept");
    known.name = "Old name";
    known.on = true;
    known.last_ok = 5;
    known.last.files = 3;
    settings.phones.push_back(known);
  }));
  const PhoneSetting before = load_settings().phones.at(0);
  EXPECT_EQ(apply_set_phone("mac-K", false), std::nullopt) << "a known phone needs not be plugged in";
  PhoneSetting after = load_settings().phones.at(0);
  EXPECT_FALSE(after.on);
  // Turning `on` back lets the whole setting be compared with the one from before, which covers
  // every other field at once.
  after.on = true;
  EXPECT_EQ(after, before) << "only `on` changes";

  // The new phone's name matches the folder of the known phone, not its name "Old name", so the "
  // (2)" shows that folders are what is compared.
  helper.add_phone("N", "android", {}, "Kept");
  EXPECT_EQ(apply_set_phone("mac-N", true), std::nullopt);
  const auto phones = load_settings().phones;
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[1].key, "mac-N");
  EXPECT_EQ(phones[1].name, "Kept");
  EXPECT_EQ(phones[1].kind, "android");
  EXPECT_EQ(phones[1].folder, "Kept (2)");
  EXPECT_TRUE(phones[1].on);
  EXPECT_EQ(phones[1].last, PhoneRun{});
}

TEST_F(PhoneSettingsChange, UnknownPhoneThatIsNotPluggedInWritesNothing) {
  EXPECT_EQ(apply_set_phone("mac-gone", true), "That phone is not plugged in any more.");
  // Nothing has been saved in this test's home, so a settings file could only come from the
  // refused call.
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

}  // namespace
}  // namespace qv
