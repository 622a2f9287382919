// The first half of the phone report, and the whole report when nothing is there to see.
#include <gtest/gtest.h>

#include "fakes/app/command_harness.h"
#include "phone/diagnostics/phone_diagnostics.h"
#include "phone_list_fixture.h"

namespace qv {
namespace {

// Both tests begin with this line. It takes the version from the build's macro, so a new version
// number does not break the expected texts.
const std::string kHeader = std::string("Quorvale Backup ") + QV_VERSION + " phone report (Mac)\n";

class PhoneDiagnostics : public test::PhoneListFixture {};

TEST_F(PhoneDiagnostics, NothingToSeeIsFiveLines) {
  const std::string expected = kHeader +
                               "Phone helper: not running\n"
                               "\n"
                               "== Apple phone service (the iTunes / Apple Devices way)\n"
                               "   service: NOT running. Apple Devices (Microsoft Store) or iTunes is not installed, "
                               "or its service is stopped.\n";
  EXPECT_EQ(phone_report(), expected);
  test::CommandHarness commands;
  // The command must give the same text as the direct call.
  test::CommandReply reply = commands.call("phone_report");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, expected);
}

// The report draws on two sources, the phones the helper knows and the USB listing, and prints the
// helper's phones first.
TEST_F(PhoneDiagnostics, HelperPhonesAndUsbPhones) {
  system_.add_program("/usr/sbin/ioreg", "\"idVendor\" = 1256\n\"idProduct\" = 26720\n"
                                         "\"idVendor\" = 1452\n\"idProduct\" = 4776\n");
  // The line feed in the name comes out as U+FFFD, so a phone cannot spread over two lines of the
  // report. `nullopt` means the files were not listed yet, whereas the empty list of the next
  // phone is reported as "files 0".
  plug("A", "Galaxy\nS24", "android", std::nullopt, "R5CW", 0x4E8);
  plug("B", "Ben's iPhone", "iphone", std::vector<CatalogEntry>{}, "00008030-001A", 0x05AC);
  plug("C", "Odd", "android", std::vector<CatalogEntry>{{"DCIM/a.jpg", 1, 0, 0}, {"DCIM/b.jpg", 1, 0, 1}});
  {
    // These states are set directly on the shared helper link. The block gives its lock back
    // before the report is built.
    auto link = lock_helper_link();
    link->start_problem = "The phone helper could not start (no such file).";
    link->devices["B"].locked = true;
    link->devices["C"].looking = false;
  }
  // Ids are printed as four hex digits with leading zeros: 0x4E8 becomes 04e8, and the decimal
  // 26720 from the listing becomes 6860. The third phone was plugged in without a vendor or
  // serial, so it shows 0000 and an empty serial.
  EXPECT_EQ(phone_diagnostics(), kHeader +
                                     "Problem: The phone helper could not start (no such file).\n"
                                     "Phone helper: not running\n"
                                     "- Galaxy\xEF\xBF\xBDS24 (android), vendor 04e8, serial R5CW, files not listed yet, "
                                     "looking true, locked false\n"
                                     "- Ben's iPhone (iphone), vendor 05ac, serial 00008030-001A, files 0, looking true, "
                                     "locked true\n"
                                     "- Odd (android), vendor 0000, serial , files 2, looking false, locked false\n"
                                     "USB phone: 04e8:6860\n"
                                     "USB phone: 05ac:12a8\n");
}

}  // namespace
}  // namespace qv
