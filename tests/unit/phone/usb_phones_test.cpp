/*
 * Checks how phones on USB are found from the listing of macOS's `ioreg` program. A number is
 * parsed from each vendor or product line, the lines are paired, and pairs that are not phones are
 * dropped. `read_usb_phones` runs the program under a time limit, and `usb_phones` keeps its
 * answer for five seconds. A fake system root stands in for the program and records its calls.
 */
#include <gtest/gtest.h>

#include "fakes/common/fake_system_root.h"
#include "phone/details/usb_phones.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// One plus sign and blanks around the number are allowed. The value must fit in 32 bits, and only
// its low 16 bits are kept: 70000 - 65536 = 4464, and 4294967295 gives 0xFFFF.
TEST(UsbPhones, NumbersAfterTheLastEqualsSign) {
  const struct {
    const char* line;
    std::optional<uint16_t> number;
  } cases[] = {
      {R"(    |   "idVendor" = 1452)", 1452},
      {R"("idProduct" = +4776 )", 4776},
      {"  70000", 4464},  // no "=": the whole line
      {"a = b = 12", 12},
      {R"("idVendor" = 4294967295)", 0xFFFF},
      {R"("idVendor" = 4294967296)", std::nullopt},
      {R"("idVendor" = 0x5ac)", std::nullopt},
      {R"("idVendor" = -1)", std::nullopt},
      {R"("idVendor" = ++1)", std::nullopt},
      {R"("idVendor" =)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ioreg_number(c.line), c.number) << c.line;
}

TEST(UsbPhones, ProductLinesPairWithTheNearestUnusedVendorLine) {
  const char* listing =
      "+-o Root\n"
      "  | \"idProduct\" = 4776\n"          // before any vendor: ignored
      "  | \"idVendor\" = 1452\n"
      "  | \"idProduct\" = 4776\n"          // an iPhone (0x12A8)
      "  | \"idProduct\" = 4776\n"          // its vendor is used up
      "  | \"idVendor\" = 1452\n"
      "  | \"idProduct\" = 4768\n"          // 0x12A0: counts
      "  | \"idVendor\" = 1452\n"
      "  | \"idProduct\" = 4784\n"          // 0x12B0: an Apple keyboard, not a phone
      "  | \"idVendor\" = 1256\n"
      "  | \"idVendor\" = 6353\n"
      "  | \"idProduct\" = 20193\n"         // Google
      "  | \"idVendor\" = 4660\n"
      "  | \"idProduct\" = 1\n"             // unknown maker
      "  | \"idVendor\" = x\n"
      "  | \"idProduct\" = 1\n"
      "  | \"idVendor\" = 1256\n"
      "  | \"idProduct\" = 26720";          // Samsung, last line without a line feed
  // The listing is decimal: 1452 is 0x05AC and 1256 is 0x04E8. Where 1256 is followed by 6353
  // before any product, the later vendor replaces it, so product 20193 pairs with 0x18D1.
  const std::vector<UsbPhone> expected{{0x05AC, 0x12A8}, {0x05AC, 0x12A0}, {0x18D1, 20193}, {0x04E8, 26720}};
  EXPECT_EQ(parse_ioreg_phones(listing), expected);
}

TEST(UsbPhones, RegistryIsReadAtMostOnceInFiveSeconds) {
  test::FakeSystemRoot system;
  system.add_program("/usr/sbin/ioreg", "\"idVendor\" = 1452\n\"idProduct\" = 4776\n");
  // A moment no other test uses, so this test's cache is its own.
  const auto t0 = std::chrono::steady_clock::now() + 24h;
  EXPECT_EQ(usb_phones(t0), (std::vector<UsbPhone>{{0x05AC, 0x12A8}}));
  // From here the program prints nothing, so a phone in the next answer can only come from the
  // cache.
  system.add_program("/usr/sbin/ioreg", "");
  EXPECT_EQ(usb_phones(t0 + 3s).size(), 1u) << "from the cache";
  EXPECT_EQ(system.calls("/usr/sbin/ioreg").size(), 1u);
  // The limit is exact: an answer that is five seconds old is already too old.
  EXPECT_TRUE(usb_phones(t0 + 5s).empty()) << "read again";
  const auto calls = system.calls("/usr/sbin/ioreg");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-p", "IOUSB", "-l", "-w0"}));
}

TEST(UsbPhones, MissingOrHangingRegistryGivesNoPhones) {
  test::FakeSystemRoot system;
  EXPECT_TRUE(read_usb_phones(1s).empty()) << "missing program";
  // The script prints a complete pair before it hangs, so the empty result shows that output is
  // thrown away on a timeout, not that none arrived. `exec` makes the sleep take over the script's
  // own process, leaving no child behind.
  system.add_script("/usr/sbin/ioreg", "echo '\"idVendor\" = 1452'\necho '\"idProduct\" = 4776'\nexec sleep 60");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(read_usb_phones(200ms).empty()) << "a listing cut short by the time limit is no listing";
  // Well under the 60 seconds of the sleep, which shows that it was not waited for, yet wide
  // enough for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
}

}  // namespace
}  // namespace qv
