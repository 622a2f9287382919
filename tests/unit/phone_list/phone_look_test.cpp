// A look at a plugged-in phone: its catalogue counted, its backup folder walked (never past a link),
// the look kept for the phones answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/app_state.h"
#include "fakes/app/command_harness.h"
#include "fakes/common/temp_folder.h"
#include "phone/look/phone_look.h"
#include "phone/look/phone_look_cache.h"
#include "phone/look/phones_answer.h"
#include "phone_list_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Puts phones into the helper link by hand, looks at them through look_phone, and checks both
// halves of the PhoneInfo that comes back: the look, drawn from the catalogue, and the on-drive
// counts, drawn from walking the phone's folder. A phone plugged as "A" is addressed by the key
// "mac-A". Settings with a destination have to be written before the look, or there is no folder
// to walk. The OnDriveCount tests call the walk directly with a deadline and a lister of their
// own, and the last test goes through the command while the shared job state says a copy is
// running.
class PhoneLookTest : public test::PhoneListFixture {
 protected:
  // Has to match the destination that with_destination() stores: path "Drive", folder "Backup".
  fs::path phones_dir() const { return home_.home() / "Drive" / "Backup" / "Phones"; }
};

// lstat describes the link itself, so st_size is the length of the target's path. The temporary
// folder's path differs between runs, so the size is measured here instead of written into the
// expectation.
uint64_t link_size(const fs::path& link) {
  struct stat info {};
  return ::lstat(link.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

TEST_F(PhoneLookTest, CountsTheCatalogueAndTheFolderWithoutFollowingLinks) {
  ASSERT_FALSE(write_settings(with_destination()));
  plug("A", "Pixel 8", "android",
       std::vector<CatalogEntry>{{"DCIM/Camera/IMG_20230415_101010.jpg", 100, 0, 0},
                                 {"Android/data/app/b.jpg", 7, 0, 1},
                                 {"Pictures/Screenshots/Screenshot_20240102.png", 20, 0, 2}});
  const fs::path folder = phones_dir() / "Pixel 8";
  test::write_test_file(folder / "DCIM" / "a.jpg", std::string(10, 'a'));
  test::write_test_file(folder / "DCIM" / "b.jpg.part", std::string(20, 'b'));
  test::TempFolder elsewhere("qv-elsewhere");
  test::write_test_file(elsewhere / "big.bin", std::string(5000, 'x'));
  // Following this link would add one file and 5000 bytes to the on-drive counts.
  fs::create_directory_symlink(elsewhere.path(), folder / "link");

  std::variant<PhoneInfo, std::string> looked = look_phone("mac-A");
  // The streamed std::get runs only when the assertion fails, so it does not throw on a successful
  // look.
  ASSERT_TRUE(std::holds_alternative<PhoneInfo>(looked)) << std::get<std::string>(looked);
  const PhoneInfo& info = std::get<PhoneInfo>(looked);
  ASSERT_TRUE(info.look);
  // The entry under Android/data is left out: 100 + 20 gives 120 bytes in 2 files, not 127 in 3.
  EXPECT_EQ(info.look->files, 2u);
  EXPECT_EQ(info.look->bytes, 120u);
  EXPECT_EQ(info.look->media, 2u);
  // The months agree with the dates in the file names: 20230415 gives 2023-04 and 20240102 gives
  // 2024-01.
  EXPECT_EQ(info.look->oldest, "2023-04");
  EXPECT_EQ(info.look->newest, "2024-01");
  EXPECT_EQ(info.look->storage_total, 0u);
  EXPECT_EQ(info.look->problem, "");
  EXPECT_GT(info.look->at, 0);
  // a.jpg, b.jpg.part and the link itself make three. An unfinished .part file counts like any
  // other, so the bytes are 10 + 20 plus the link's own size.
  EXPECT_EQ(info.on_drive_files, 3u);
  EXPECT_EQ(info.on_drive_bytes, 30u + link_size(folder / "link"));

  // The phones answer shows the same look until the next one.
  const std::vector<PhoneStatus> phones = list_phones();
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_EQ(phone_info_json(phones[0].info), phone_info_json(info));
}

TEST_F(PhoneLookTest, APhoneWithoutACatalogueIsNotSharingYet) {
  plug("B", "Zed", "android", std::nullopt);
  std::variant<PhoneInfo, std::string> looked = look_phone("mac-B");
  ASSERT_TRUE(std::holds_alternative<PhoneInfo>(looked));
  const PhoneInfo& info = std::get<PhoneInfo>(looked);
  ASSERT_TRUE(info.look);
  // A missing catalogue is not a refusal: the look still carries a time, with zero counts and the
  // reason in problem.
  EXPECT_EQ(info.look->problem, "The phone is not sharing its files yet.");
  EXPECT_EQ(info.look->files, 0u);
  EXPECT_EQ(info.look->oldest, "");
  EXPECT_GT(info.look->at, 0);
  EXPECT_EQ(info.on_drive_files, 0u);  // no destination: nothing walked
}

TEST_F(PhoneLookTest, OnlyAPhoneThatIsPluggedInNowCanBeLookedAt) {
  // 1452 and 4776 are 05ac and 12a8 in hex, so the second key below names a phone that USB does
  // show. It is refused all the same, because the helper does not report it.
  system_.add_program("/usr/sbin/ioreg", "\"idVendor\" = 1452\n\"idProduct\" = 4776\n");
  for (const char* key : {"mac-Q", "usb:05ac:12a8", "Q", ""}) {
    std::variant<PhoneInfo, std::string> looked = look_phone(key);
    ASSERT_TRUE(std::holds_alternative<std::string>(looked)) << key;
    EXPECT_EQ(std::get<std::string>(looked), "That phone is not plugged in now.");
    // A refused look leaves nothing behind in the cache.
    EXPECT_FALSE(stored_phone_look(key));
  }
}

// The walk reads nothing outside the phone's own folder, whatever names the settings hold.
TEST_F(PhoneLookTest, NoFolderOutsideThePhonesOwnIsCounted) {
  // One file in each place a wrong path could reach: a neighbour's folder, a folder beside Phones,
  // and a folder behind a link.
  test::write_test_file(phones_dir() / "other phone" / "x.jpg", "xxxx");
  test::write_test_file(phones_dir().parent_path() / "Documents" / "y.txt", "yyyy");
  test::TempFolder elsewhere("qv-elsewhere");
  test::write_test_file(elsewhere / "z.bin", "zzzz");
  fs::create_directory_symlink(elsewhere.path(), phones_dir() / "Linked");
  struct Case {
    std::string name;    // the phone's name, from the helper
    std::string folder;  // the folder stored for it
  };
  // With no stored folder the name is what could lead astray. "." would be Phones itself and count
  // x.jpg, "../Documents" would reach y.txt, and "Linked" would reach z.bin.
  const Case cases[] = {{"..", ""}, {"...", ""}, {"P", ".."}, {"P", "../Documents"}, {"P", "."}, {"P", "Linked"}};
  for (const Case& c : cases) {
    Settings settings = with_destination();
    PhoneSetting setting;
    setting.key = "mac-P";
    setting.name = c.name;
    setting.folder = c.folder;
    settings.phones = {setting};
    ASSERT_FALSE(write_settings(settings));
    // Plugging the same id again overwrites the device, so each case is looked at under its own
    // name.
    plug("P", c.name, "android", std::nullopt);
    std::variant<PhoneInfo, std::string> looked = look_phone("mac-P");
    ASSERT_TRUE(std::holds_alternative<PhoneInfo>(looked));
    EXPECT_EQ(std::get<PhoneInfo>(looked).on_drive_files, 0u) << c.name << " / " << c.folder;
  }
}

TEST(OnDriveCount, StopsOnceTheDeadlineHasPassed) {
  test::TempFolder folder("qv-walk");
  test::write_test_file(folder / "a" / "b.jpg", "bb");
  // Deadlines are set around one fixed moment, so the test needs no sleep. A missing folder counts
  // as empty instead of failing.
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(count_phone_folder(folder.path(), now - std::chrono::seconds(1)).files, 0u);
  EXPECT_EQ(count_phone_folder(folder.path(), now + std::chrono::hours(1)).files, 1u);
  EXPECT_EQ(count_phone_folder(folder / "missing", now + std::chrono::hours(1)).files, 0u);
}

// A listing that reports an error in place of an entry: that entry is skipped, the rest of its
// folder and the folders below are counted.
TEST(OnDriveCount, AnEntryTheListingCannotGiveIsSkippedAndTheRestCounted) {
  test::TempFolder folder("qv-walk");
  test::write_test_file(folder / "a.jpg", std::string(10, 'a'));
  test::write_test_file(folder / "b.jpg", std::string(20, 'b'));
  test::write_test_file(folder / "sub" / "c.jpg", std::string(5, 'c'));
  const FolderLister failing_second = [&](const fs::path& at, const std::function<void(const ListedItem&)>& each) {
    std::vector<ListedItem> items;
    if (at == folder.path()) {
      // The error comes second and a name that is not on disk third, so a walk that gave up at
      // either would miss sub and b.jpg.
      items = {std::string("a.jpg"), std::error_code(EIO, std::generic_category()), std::string("gone.jpg"),
               std::string("sub"), std::string("b.jpg")};
    } else {
      // Folders below the top are listed for real, and a failed listing is passed on as false.
      bool listed = list_folder(at, [&](const ListedItem& item) { items.push_back(item); });
      if (!listed) return false;
    }
    for (const ListedItem& item : items) each(item);
    return true;
  };
  const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const OnDriveCount count = count_phone_folder(folder.path(), later, failing_second);
  EXPECT_EQ(count.files, 3u) << "a.jpg, b.jpg and sub/c.jpg; the error and the vanished entry are skipped";
  // 10 + 20 + 5 bytes.
  EXPECT_EQ(count.bytes, 35u);
  const OnDriveCount real = count_phone_folder(folder.path(), later);
  EXPECT_EQ(real.files, 3u);
  EXPECT_EQ(real.bytes, 35u);
}

TEST_F(PhoneLookTest, TheCommandIsRefusedWhileAJobRuns) {
  plug("J", "Pixel 8", "android", std::nullopt);
  test::CommandHarness commands;
  {
    // The block releases the mutex before the command is called on this same thread; a command
    // that locks it would otherwise hang.
    std::lock_guard hold(commands.state().job->mutex);
    commands.state().job->value.running = true;
  }
  test::CommandReply busy = commands.call("phone_look", {{"key", "mac-J"}});
  EXPECT_EQ(busy.refusal(), "A copy is running. The phone's details show when it is done.");
  // The refusal comes before a look is taken, so none is stored.
  EXPECT_FALSE(stored_phone_look("mac-J"));
  {
    std::lock_guard hold(commands.state().job->mutex);
    commands.state().job->value.running = false;
  }
  test::CommandReply looked = commands.call("phone_look", {{"key", "mac-J"}});
  ASSERT_TRUE(looked.ok) << looked.refusal();
  EXPECT_EQ(looked.value["look"]["problem"], "The phone is not sharing its files yet.");
  EXPECT_EQ(commands.call("phone_look", {{"key", "mac-Z"}}).refusal(), "That phone is not plugged in now.");
}

}  // namespace
}  // namespace qv
