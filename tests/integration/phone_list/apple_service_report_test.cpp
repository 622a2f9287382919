// The Apple half of the phone report, against the fake multiplexer, lockdown and file service (its
// session and service in TLS): what each step writes, when it fails, and when the phone stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fakes/common/scoped_env.h"
#include "fakes/iphone/fake_phone.h"
#include "iphone/plist_xml_writer.h"
#include "phone/diagnostics/apple_service_report.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The expected report is built from these pieces in the order the steps write them, and most tests
// compare the whole text, so a stray space or a reordered step fails them. Keep kHeading above
// kRunning: strings in one file are initialised from top to bottom, and kRunning copies it.
const std::string kHeading = "\n== Apple phone service (the iTunes / Apple Devices way)\n";
const std::string kRunning = kHeading + "   service: running\n   iPhones it sees: 1\n";
const std::string kDeviceLine = std::string("\n   -- iPhone ") + test::FakePhone::kUdid + " (USB)\n";
const std::string kTrusted = "   trusts this PC: yes (pair record found)\n";
const std::string kPhoneLine =
    "\n   phone: DeviceName Anna's iPhone, ProductType iPhone15,4, ProductVersion 17.5.1\n";
const std::string kStorage = "   storage: 57.3 GB used of 128.0 GB\n";
const std::string kSeesPhotos = "   RESULT: this way CAN see the photos.\n";
// Also the result when folders were found but no file was counted, be it because they are empty,
// failed to list or were not asked for.
const std::string kSeesNone =
    "   RESULT: this way also sees no photos (they may be in iCloud only: Settings, Photos, Optimize iPhone "
    "Storage).\n";

// Each test gets its own fake phone, trusted, unlocked and holding three camera files. A test then
// changes just the one answer or folder it is about before it calls apple_service_report.
class AppleServiceReport : public ::testing::Test {
 protected:
  // The environment variable sends the report to the fake multiplexer's socket, so it has to be
  // set before a test asks for a report.
  AppleServiceReport()
      : phone_({.service_tls = true}), socket_("QV_USBMUXD_SOCKET", phone_.mux().socket_path()) {
    test::write_test_file(phone_.phone_root() / "DCIM" / "100APPLE" / "IMG_0001.HEIC", "photo");
    test::write_test_file(phone_.phone_root() / "DCIM" / "100APPLE" / "IMG_0002.MOV", "video");
    test::write_test_file(phone_.phone_root() / "DCIM" / "101APPLE" / "IMG_0101.JPG", "photo");
    // The storage line follows from these figures: 128000000000 - 70660000000 = 57340000000 bytes
    // used, written as 57.3 GB, with a GB being 1000000000 bytes.
    phone_.files().set_device_info(
        {{"Model", "iPhone15,4"}, {"FSTotalBytes", "128000000000"}, {"FSFreeBytes", "70660000000"}, {"FSBlockSize", "4096"}});
  }

  // Replaces the whole DCIM folder with empty folders named from 100APPLE up, so a count of 13
  // ends at 112APPLE. A count of 0 leaves no DCIM folder at all.
  void make_camera_folders(int count) {
    std::filesystem::remove_all(phone_.phone_root() / "DCIM");
    for (int i = 0; i < count; ++i)
      std::filesystem::create_directories(phone_.phone_root() / "DCIM" / (std::to_string(100 + i) + "APPLE"));
  }

  // Must stay declared before socket_, whose initialiser reads the socket path from it. Members
  // are built in declaration order and destroyed in reverse.
  test::FakePhone phone_;
  test::ScopedEnv socket_;
};

TEST_F(AppleServiceReport, WithoutTheServiceItSaysSoAndAsksNothing) {
  EXPECT_EQ(apple_service_report(false),
            kHeading +
                "   service: NOT running. Apple Devices (Microsoft Store) or iTunes is not installed, or its service "
                "is stopped.\n");
  // The fake is up and would answer, so an empty request list shows that the false argument alone
  // stops the report.
  EXPECT_TRUE(phone_.mux().requests().empty());
}

// The two sample names come from 100APPLE only; IMG_0101.JPG is counted in the total of three but
// not named.
TEST_F(AppleServiceReport, ATrustedIphoneStepByStep) {
  EXPECT_EQ(apple_service_report(true), kRunning + kDeviceLine + kTrusted + kPhoneLine + kStorage +
                                            "   top folders: DCIM\n"
                                            "   DCIM: 2 folder(s), 3 photo and video files in all\n"
                                            "      DCIM/100APPLE: 2 files\n"
                                            "      DCIM/101APPLE: 1 files\n"
                                            "      e.g. IMG_0001.HEIC, IMG_0002.MOV\n" +
                                            kSeesPhotos);
  EXPECT_TRUE(phone_.files().served_in_tls());
}

TEST_F(AppleServiceReport, ALockedIphoneGetsTheUnlockHint) {
  // Only the session is refused. The phone line still appears because the name and version are
  // read without one, while storage and the folders need the file service and so are missing.
  phone_.lockdown().set_reply("StartSession", *write_plist_xml(PlistDict().set("Error", "PasswordProtected")));
  EXPECT_EQ(apple_service_report(true),
            kRunning + kDeviceLine + kTrusted + kPhoneLine +
                "   photos: could not open its files (unknown error `PasswordProtected` returned from device). The "
                "iPhone is locked: unlock it and try again.\n");
}

TEST_F(AppleServiceReport, WithoutAPairRecordTheLaterStepsStillRun) {
  // The reply is a valid plist without PairRecordData. The same error shows up twice: once in the
  // trust step and again when opening the file service, which needs the record for its session.
  phone_.mux().set_pair_record_reply(test::FakePhone::kUdid, *write_plist_xml(PlistDict().set("Number", 2)));
  const std::string missing = "unexpected response from device: missing PairRecordData in pair record response";
  EXPECT_EQ(apple_service_report(true),
            kRunning + kDeviceLine + "   trusts this PC: NO pair record (" + missing +
                "). Unlock the iPhone and tap Trust, or open Apple Devices once with it plugged in.\n" + kPhoneLine +
                "   photos: could not open its files (" + missing +
                "). It does not trust this PC: unplug it, unlock it, plug it in and tap Trust.\n");
}

// Checks both sides of the limit. With 13 folders the twelfth line is 111APPLE and one folder is
// left over; with exactly 12 there must be no "more folders" line.
TEST_F(AppleServiceReport, CameraFolderLinesStopAtTwelve) {
  make_camera_folders(13);
  std::string report = apple_service_report(true);
  EXPECT_NE(report.find("   DCIM: 13 folder(s), 0 photo and video files in all\n"
                        "      DCIM/100APPLE: 0 files\n"),
            std::string::npos);
  EXPECT_NE(report.find("      DCIM/111APPLE: 0 files\n      ... and 1 more folders\n" + kSeesNone),
            std::string::npos);
  EXPECT_EQ(report.find("112APPLE"), std::string::npos);

  make_camera_folders(12);
  report = apple_service_report(true);
  EXPECT_NE(report.find("      DCIM/111APPLE: 0 files\n" + kSeesNone), std::string::npos);
}

TEST_F(AppleServiceReport, OddFiguresAndListings) {
  // Clears the fixture's photos, so that 100APPLE can be made again without files.
  make_camera_folders(0);
  // Fourteen files, top10 to top23, plus DCIM make fifteen entries at the top. The report names
  // the first twelve, ending at top20.
  for (int i = 0; i < 14; ++i) test::write_test_file(phone_.phone_root() / ("top" + std::to_string(10 + i)), "");
  // The sample is taken from the first folder that has files, here 101APPLE. b.jpg in 102APPLE is
  // counted but not added to it.
  test::write_test_file(phone_.phone_root() / "DCIM" / "101APPLE" / "a.jpg", "");  // the first folder is empty
  test::write_test_file(phone_.phone_root() / "DCIM" / "102APPLE" / "b.jpg", "");
  std::filesystem::create_directories(phone_.phone_root() / "DCIM" / "100APPLE");
  // More free than total: 1000 - 5000 would wrap to a huge number in unsigned arithmetic, so the
  // report has to show 0.0 GB used.
  phone_.files().set_device_info(
      {{"Model", "iPhone15,4"}, {"FSTotalBytes", "1000"}, {"FSFreeBytes", "5000"}, {"FSBlockSize", "4096"}});
  EXPECT_EQ(apple_service_report(true),
            kRunning + kDeviceLine + kTrusted + kPhoneLine +
                "   storage: 0.0 GB used of 0.0 GB\n"
                "   top folders: DCIM, top10, top11, top12, top13, top14, top15, top16, top17, top18, top19, top20\n"
                "   DCIM: 3 folder(s), 2 photo and video files in all\n"
                "      DCIM/100APPLE: 0 files\n"
                "      DCIM/101APPLE: 1 files\n"
                "      DCIM/102APPLE: 1 files\n"
                "      e.g. a.jpg\n" +
                kSeesPhotos);
}

TEST_F(AppleServiceReport, NetworkDevicesAreCountedAndNamedOnly) {
  PlistDict wifi;
  wifi.set("ConnectionType", "Network");
  wifi.set("DeviceID", 3);
  wifi.set("SerialNumber", "00008110-0011");
  // The four bytes after the first four are what the report prints as 192.168.1.5.
  wifi.set("NetworkAddress", Bytes{0x10, 0x02, 0, 0, 192, 168, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0});
  PlistDict entry;
  entry.set("DeviceID", 3);
  entry.set("MessageType", "Attached");
  entry.set("Properties", wifi);
  phone_.mux().set_device_list_reply(*write_plist_xml(PlistDict().set("DeviceList", PlistArray{entry})));
  // The whole text is compared, so this also proves that no trust, phone or photo step follows for
  // a Wi-Fi device.
  EXPECT_EQ(apple_service_report(true),
            kHeading + "   service: running\n   iPhones it sees: 1\n\n   -- iPhone 00008110-0011 (Wi-Fi 192.168.1.5)\n");
}

// The folder count comes from listing DCIM itself, so it still says 2. With no time left for the
// folders inside, both fall under "more folders" and no file is counted.
TEST_F(AppleServiceReport, NoCameraFolderIsAskedForOnceTheirTimeIsSpent) {
  PhoneStepLimits limits;
  limits.camera_folders_budget = 0ms;
  const std::string report = apple_service_report(true, limits);
  EXPECT_NE(report.find("   DCIM: 2 folder(s), 0 photo and video files in all\n      ... and 2 more folders\n" +
                        kSeesNone),
            std::string::npos);
  // The slash after DCIM matters: listing "/DCIM" is allowed here, listing anything below it is
  // not.
  for (const std::string& request : phone_.files().requests()) EXPECT_EQ(request.find("/DCIM/"), std::string::npos);
}

// A phone that floods the report gets bounded questions and bounded lines.
TEST_F(AppleServiceReport, AFloodOfFolderNamesCostsBoundedTime) {
  // The line break tries to forge a result line of its own. The report must put a replacement
  // character (U+FFFD) in its place, which keeps the text inside the phone line.
  phone_.lockdown().set_value("DeviceName", "Evil\n   RESULT: this way CAN see the photos.");
  // Names are separated by zero bytes, added as single characters because a string literal would
  // end at the first one. The "." and ".." entries must not count: 200000 numbers, the long name
  // and the broken one give 200002.
  std::string names = std::string(".") + '\0' + ".." + '\0';
  names += std::string(1u << 20, 'N') + '\0' + "line\nbreak" + '\0';
  for (int i = 0; i < 200'000; ++i) names += std::to_string(i) + '\0';
  // The three queued answers are used up in the order the report asks: device information, the top
  // folder, then DCIM. Later requests reach the fake's real folders, where these names do not
  // exist, hence "Object not found".
  phone_.files().queue_raw_answer(test::FakeFileService::packet(2, "", std::string("Model") + '\0' + "x" + '\0'));
  phone_.files().queue_raw_answer(test::FakeFileService::packet(2, "", std::string("DCIM") + '\0'));
  phone_.files().queue_raw_answer(test::FakeFileService::packet(2, "", names));

  const std::string report = apple_service_report(true);
  EXPECT_NE(report.find("\n   phone: DeviceName Evil\xEF\xBF\xBD   RESULT: this way CAN see the photos., ProductType"),
            std::string::npos);
  EXPECT_NE(report.find("   DCIM: 200002 folder(s), 0 photo and video files in all\n      DCIM/NNNN"),
            std::string::npos);
  // The long name is cut and ends in an ellipsis. The second literal is split before "break"
  // because b is a hex digit and would otherwise be read as part of the \xBD escape.
  EXPECT_NE(report.find("N\xE2\x80\xA6: could not list (afc error: Object not found)\n"
                        "      DCIM/line\xEF\xBF\xBD" "break: could not list (afc error: Object not found)\n"),
            std::string::npos);
  // 200002 folders less the twelve with a line of their own leaves 199990.
  EXPECT_NE(report.find("      ... and 199990 more folders\n" + kSeesNone), std::string::npos);
  // One name alone is over a million characters, so this fails if any name is written out in full.
  EXPECT_LT(report.size(), 4000u);
  // Only the first thousand folders were asked for.
  std::size_t folder_listings = 0;
  for (const std::string& request : phone_.files().requests()) folder_listings += request.find("/DCIM/") != std::string::npos;
  EXPECT_EQ(folder_listings, 1000u);
}

// Each step stalls in turn, its limit shortened; the others keep their real limits.
struct Stall {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* peer;     // "mux", "lockdown" or "files"
  const char* request;  // what the fake leaves unanswered (once)
  // Picks the limit to shorten, and also tells the test how the report should begin.
  StepLimit PhoneStepLimits::*limit;
  std::string expected;  // the report after the "iPhones it sees" line
};

// Takes WithParamInterface rather than TestWithParam, since the fixture already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class StalledStep : public AppleServiceReport, public ::testing::WithParamInterface<Stall> {};

TEST_P(StalledStep, WritesItsLimitAndGoesOnAsTheStepSays) {
  const Stall& stall = GetParam();
  // The peer is turned into a std::string because == on two char pointers compares addresses. Any
  // name other than "mux" or "lockdown" selects the file service.
  test::StallGate& gate = std::string(stall.peer) == "mux"        ? phone_.mux().stalls()
                          : std::string(stall.peer) == "lockdown" ? phone_.lockdown().stalls()
                                                                  : phone_.files().stalls();
  gate.stall(stall.request, 1);
  // Only the wait is shortened. The expected lines still say "5 seconds" or "20 seconds", so that
  // wording does not follow the wait set here.
  PhoneStepLimits limits;
  (limits.*stall.limit).wait = 300ms;
  const std::string report = apple_service_report(true, limits);
  // Proves that the named request really was held; without it, a misspelt request would show only
  // as a puzzling difference in the text.
  EXPECT_EQ(gate.held(), 1u);
  // Without a device list there is no iPhone count and no device line, so the expected text starts
  // right after "service: running".
  if (stall.limit == &PhoneStepLimits::device_list) {
    EXPECT_EQ(report, kHeading + "   service: running\n" + stall.expected);
  } else {
    EXPECT_EQ(report, kRunning + kDeviceLine + stall.expected);
  }
}

const std::string kFolders = "   DCIM: 2 folder(s), 3 photo and video files in all\n"
                             "      DCIM/100APPLE: 2 files\n"
                             "      DCIM/101APPLE: 1 files\n"
                             "      e.g. IMG_0001.HEIC, IMG_0002.MOV\n";
// What a later step writes once a stalled answer has cost the file service its connection.
const std::string kDropped = "   DCIM: could not list it (no established connection)\n";

// Cases follow the order of the steps. A stalled pair record is held only once, so the file
// service can still read it later and the photos are found. A stall in the file service ends its
// connection: after Storage or RootListing that step's own line is missing and DCIM reports the
// lost connection, and after FolderListing the second folder fails at once.
INSTANTIATE_TEST_SUITE_P(
    EachStep, StalledStep,
    ::testing::Values(
        Stall{"DeviceList", "mux", "ListDevices", &PhoneStepLimits::device_list,
              "   could not ask it for devices: no answer in 5 seconds\n"},
        Stall{"PairRecord", "mux", "ReadPairRecord", &PhoneStepLimits::pair_record,
              "   trusts this PC: NO pair record (no answer in 5 seconds). Unlock the iPhone and tap Trust, or open "
              "Apple Devices once with it plugged in.\n" +
                  kPhoneLine + kStorage + "   top folders: DCIM\n" + kFolders + kSeesPhotos},
        Stall{"Lockdown", "mux", "Connect", &PhoneStepLimits::lockdown,
              kTrusted + "   could not talk to it: no answer in 8 seconds\n"},
        Stall{"Value", "lockdown", "GetValue", &PhoneStepLimits::value,
              kTrusted + "\n   phone: (it did not say)\n" + kStorage + "   top folders: DCIM\n" + kFolders +
                  kSeesPhotos},
        Stall{"FileService", "lockdown", "StartSession", &PhoneStepLimits::file_service,
              kTrusted + kPhoneLine + "   photos: could not open its files (no answer in 15 seconds).\n"},
        Stall{"Storage", "files", "DeviceInfo", &PhoneStepLimits::storage, kTrusted + kPhoneLine + kDropped},
        Stall{"RootListing", "files", "/", &PhoneStepLimits::root_listing,
              kTrusted + kPhoneLine + kStorage + kDropped},
        Stall{"CameraListing", "files", "/DCIM", &PhoneStepLimits::camera_listing,
              kTrusted + kPhoneLine + kStorage + "   top folders: DCIM\n" +
                  "   DCIM: could not list it (no answer in 10 seconds)\n"},
        Stall{"FolderListing", "files", "/DCIM/100APPLE", &PhoneStepLimits::folder_listing,
              kTrusted + kPhoneLine + kStorage + "   top folders: DCIM\n" +
                  "   DCIM: 2 folder(s), 0 photo and video files in all\n"
                  "      DCIM/100APPLE: could not list (no answer in 20 seconds)\n"
                  "      DCIM/101APPLE: could not list (no established connection)\n" +
                  kSeesNone}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
