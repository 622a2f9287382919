/*
 * Checks how mounted volumes become the list of drives, and how a drive is ejected, without
 * touching real disks. The fixture makes a folder of fake volumes and names it in an environment
 * variable. A replaced mount lookup gives each volume its device, and a scripted diskutil answers
 * for that device; the listing combines both into a label, a kind and a place in the order. The
 * tests also read back which arguments diskutil was given, to show when it is asked and when it is
 * not.
 */
#include <gtest/gtest.h>

#include <map>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/common/fake_system_root.h"
#include "mac/disk_facts.h"
#include "mac/drives.h"
#include "mac/eject.h"
#include "mac/mount_facts.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// What "diskutil info -plist" prints, cut down to the keys that matter.
std::string plist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + std::string(body) +
         "</dict>\n</plist>\n";
}

// Disk images are skipped whatever the letter case, under BusProtocol or the older key Protocol.
// "Virtual" leads to a skip only when the bus is missing or empty: the same value with PCI is
// kept. Ejectable and Removable each make a disk removable, even an internal one.
TEST(DiskFacts, ReadsTheKeysThatMatter) {
  const std::tuple<std::string, bool, bool, bool> cases[] = {
      // plist body, internal, removable, skip
      {"\t<key>BusProtocol</key>\n\t<string>USB</string>\n\t<key>Internal</key>\n\t<false/>\n", false, false, false},
      {"<key>Internal</key> <true/><key>Ejectable</key>\n<true/>", true, true, false},
      {"<key>Internal</key><true/><key>RemovableMedia</key><false/>", true, false, false},
      {"<key>BusProtocol</key><string>disk image</string>", false, false, true},
      {"<key>Protocol</key><string>Disk Image</string>", false, false, true},
      {"<key>VirtualOrPhysical</key><string>Virtual</string>", false, false, true},
      {"<key>BusProtocol</key><string></string><key>VirtualOrPhysical</key><string>Virtual</string>", false, false,
       true},
      {"<key>BusProtocol</key><string>PCI</string><key>VirtualOrPhysical</key><string>Virtual</string>", false,
       false, false},
      {"<key>Removable</key><true/>", false, true, false},
  };
  for (const auto& [body, internal, removable, skip] : cases) {
    DiskFacts facts = disk_facts_from_plist(plist(body));
    EXPECT_EQ(facts.internal, internal) << body;
    EXPECT_EQ(facts.removable, removable) << body;
    EXPECT_EQ(facts.skip, skip) << body;
  }
  // Values come back as written, with entities such as &amp; left undecoded. A value counts only
  // if it directly follows its key, so the string behind the integer is not taken, and a string
  // that is never closed gives nothing.
  EXPECT_EQ(plist_string_value("<key>A</key>  <string>x &amp; y</string>", "A"), "x &amp; y");
  EXPECT_EQ(plist_string_value("<key>A</key><integer>1</integer><string>x</string>", "A"), std::nullopt);
  EXPECT_EQ(plist_string_value("<key>A</key><string>open", "A"), std::nullopt);
  // When a key occurs twice, the first one decides.
  EXPECT_FALSE(plist_bool_value("<key>B</key><false/><key>B</key><true/>", "B"));
}

// Mount info writes special characters as a backslash and three octal digits: 040 is a space, 134
// a backslash. An escape with only two digits is left as it stands.
TEST(MountFacts, UnescapesMountInfoFields) {
  EXPECT_EQ(unescape_mount_field("/Volumes/My\\040Drive"), "/Volumes/My Drive");
  EXPECT_EQ(unescape_mount_field("a\\134b\\04"), "a\\b\\04");
}

// Leaves the mount point empty; the lookup set in SetUp fills it in with the path it was asked
// about.
MountFacts mount(std::string source, std::string type, bool read_only, bool local) {
  return MountFacts{"", std::move(source), std::move(type), read_only, local};
}

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // name -> (source device, fs type, read only, local); a missing name has no mount of its own
    mounts_ = {{"USB Stick", mount("/dev/usb", "exfat", false, true)},   {"Inside", mount("/dev/int", "apfs", false, true)},
               {"Ejectable", mount("/dev/ej", "apfs", false, true)},     {"Image", mount("/dev/img", "hfs", false, true)},
               {"Virtual", mount("/dev/virt", "apfs", false, true)},     {"Locked", mount("/dev/usb2", "exfat", true, true)},
               {"NAS", mount("//nas/share", "smbfs", false, false)},    {"backup", mount("/dev/b", "exfat", false, true)},
               {"Archive", mount("/dev/a", "exfat", false, true)},       {"zeta", mount("/dev/z", "exfat", false, true)},
               {"Broken", mount("/dev/broken", "exfat", false, true)}};
    for (const auto& [name, facts] : mounts_) fs::create_directories(volumes_ / name);
    // These three have no entry in mounts_, so the lookup reports them as lying on the mount of
    // the folder around them. None of them may appear in the list.
    fs::create_directories(volumes_ / "Plain folder");
    fs::create_directories(volumes_ / ".hidden");
    fs::create_directories(volumes_ / "com.apple.TimeMachine");
    fs::path volumes = volumes_;
    set_mount_facts_source([this, volumes](const fs::path& path) -> std::optional<MountFacts> {
      auto found = mounts_.find(path.filename().string());
      // The mount point given here is the volumes folder, not the path asked about, which is how a
      // plain folder differs from a mounted volume.
      if (found == mounts_.end()) return MountFacts{volumes.string(), "/dev/root", "ext4", false, true};
      MountFacts facts = found->second;
      facts.mount_point = path.string();
      return facts;
    });
    // In "info -plist <device>" the device is the third argument. Anything else, /dev/broken
    // included, exits with 1, which stands for a disk whose facts can't be read. An eject call has
    // only two arguments, so it ends there as well.
    system_.add_script("/usr/sbin/diskutil", R"(case "$3" in
  /dev/usb|/dev/usb2|/dev/b|/dev/a|/dev/z) echo '<key>BusProtocol</key><string>USB</string><key>Internal</key><false/>' ;;
  /dev/int) echo '<key>Internal</key><true/>' ;;
  /dev/ej) echo '<key>Internal</key><true/><key>Ejectable</key><true/>' ;;
  /dev/img) echo '<key>BusProtocol</key><string>DISK IMAGE</string>' ;;
  /dev/virt) echo '<key>VirtualOrPhysical</key><string>Virtual</string>' ;;
  *) exit 1 ;;
esac)");
  }
  // The lookup holds a pointer to this fixture, so it must be taken out before the fixture is
  // destroyed.
  void TearDown() override { set_mount_facts_source({}); }
  // The arguments of every run of the disk utility, one after the other.
  std::vector<std::string> diskutil_args() const {
    std::vector<std::string> args;
    for (const auto& call : system_.calls("/usr/sbin/diskutil")) args.insert(args.end(), call.args.begin(), call.args.end());
    return args;
  }

  std::map<std::string, MountFacts> mounts_;
  test::TempFolder dir_;
  // Members are initialized in the order of their declaration: the path needs dir_, and the
  // environment variable below needs the path. Keep them in this order.
  fs::path volumes_ = dir_ / "Volumes";
  test::ScopedEnv volumes_env_{"QV_VOLUMES_DIR", volumes_.string()};
  test::FakeSystemRoot system_;
};

// Image and Virtual are missing because their facts say to skip them, Locked because it is
// read-only. The system drive comes first and the others follow regardless of letter case, so
// "backup" stands between "Archive" and "Broken". Broken, whose facts can't be read, is still
// listed, as removable.
TEST_F(DrivesTest, ListsWritableVolumesWithTheirKindsSorted) {
  auto drives = list_drives();
  std::vector<std::string> listed;
  for (const auto& d : drives) listed.push_back(d.label + ":" + d.kind + (d.is_system ? ":system" : ""));
  EXPECT_EQ(listed, (std::vector<std::string>{"Macintosh HD:fixed:system", "Archive:removable", "backup:removable",
                                              "Broken:removable", "Ejectable:removable", "Inside:fixed",
                                              "NAS:network", "USB Stick:removable", "zeta:removable"}));
  EXPECT_EQ(drives[1].root, (volumes_ / "Archive").string());
  EXPECT_EQ(drives[0].root, "/");
  EXPECT_GT(drives[0].total, 0u);
  auto asked = diskutil_args();
  // A network share has no local disk to ask about; its kind comes from the mount facts alone.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "//nas/share"), 0);
  // Facts read once are kept; a device whose facts could not be read is asked again.
  list_drives();
  asked = diskutil_args();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/dev/usb"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/dev/broken"), 2);
  // Comparing the whole text also fixes the order of the keys. The sizes are taken from the drive
  // itself, since they depend on the machine that runs the test.
  auto json = drive_json(drives[1]);
  EXPECT_EQ(json.dump(), "{\"root\":\"" + (volumes_ / "Archive").string() +
                             "\",\"letter\":\"\",\"label\":\"Archive\",\"kind\":\"removable\",\"total\":" +
                             std::to_string(drives[1].total) + ",\"free\":" + std::to_string(drives[1].free) +
                             ",\"is_system\":false}");
}

TEST_F(DrivesTest, AVolumeLinkedToTheRootIsTheSystemDrive) {
  fs::create_symlink("/", volumes_ / "Macintosh SSD");
  auto drives = list_drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].label, "Macintosh SSD");
  EXPECT_TRUE(drives[0].is_system);
  // The link supplies the label of the system drive and must not add a second entry beside it.
  EXPECT_EQ(std::count_if(drives.begin(), drives.end(), [](const Drive& d) { return d.is_system; }), 1);
}

TEST_F(DrivesTest, UnreadableVolumesRootGivesNothing) {
  // Covers the fixture's value for this test; without a readable volumes folder not even the
  // system drive is listed.
  test::ScopedEnv gone("QV_VOLUMES_DIR", (dir_ / "no-such").string());
  EXPECT_TRUE(list_drives().empty());
}

// The callback stands in for sleeping, so the test takes no real time. The scripted diskutil exits
// with 1 for an eject, yet the result is true: what counts is that the volume's folder is gone.
TEST_F(DrivesTest, EjectWaitsForTheVolumeToGo) {
  fs::path stick = volumes_ / "USB Stick";
  int waits = 0;
  EXPECT_TRUE(eject_drive(stick.string(), [&](std::chrono::milliseconds step) {
    EXPECT_EQ(step.count(), 500);
    if (++waits == 6) fs::remove(stick);  // gone after about 3 seconds
  }));
  EXPECT_EQ(waits, 6);
  auto args = diskutil_args();
  // The list joins the arguments of every run, so the eject call is at its end, after any lookups.
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[args.size() - 2], "eject");
  EXPECT_EQ(args.back(), stick.string());

  waits = 0;
  // This folder never goes away, so the wait gives up after 20 steps of 500 ms, about 10 seconds,
  // and reports failure.
  EXPECT_FALSE(eject_drive((volumes_ / "zeta").string(), [&](auto) { ++waits; }));
  EXPECT_EQ(waits, 20);
}

// A path elsewhere and a name that doesn't exist among the volumes are both turned down before
// diskutil runs and before any waiting: the callback fails the test if it is called at all.
TEST_F(DrivesTest, EjectRefusesPathsOutsideTheVolumes) {
  EXPECT_FALSE(eject_drive("/Users/x", [](auto) { FAIL(); }));
  EXPECT_FALSE(eject_drive((volumes_ / "Nothing here").string(), [](auto) { FAIL(); }));
  EXPECT_TRUE(diskutil_args().empty());
}

}  // namespace
}  // namespace qv
