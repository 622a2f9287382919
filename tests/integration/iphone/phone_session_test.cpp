// One trusted iPhone through the fake multiplexer, from the device list to its camera folder and
// storage figures, the way the phone details and the diagnostics report reach it.
#include <gtest/gtest.h>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/iphone/fake_phone.h"
#include "iphone/afc_client.h"
#include "iphone/lockdown_client.h"
#include "iphone/pairing_record.h"
#include "iphone/plist_xml_writer.h"

namespace qv {
namespace {

// One form of the simulated phone per test run: whether the file service's own port speaks TLS,
// and whether replies are binary property lists instead of XML. The lockdown session is in TLS in
// every form, as the request list at the end of the test expects.
struct Variant {
  bool service_tls;
  bool binary_replies;
};

class PhoneSession : public ::testing::TestWithParam<Variant> {};

TEST_P(PhoneSession, FromDeviceListToCameraFolders) {
  // The files written below phone_root() are what the file service lists, so phone_root()/DCIM is
  // read back as "/DCIM".
  test::FakePhone phone({.service_tls = GetParam().service_tls, .binary_replies = GetParam().binary_replies});
  test::write_test_file(phone.phone_root() / "DCIM" / "100APPLE" / "IMG_0001.HEIC", "photo");
  test::write_test_file(phone.phone_root() / "DCIM" / "100APPLE" / "IMG_0002.MOV", "video");
  test::write_test_file(phone.phone_root() / "DCIM" / "101APPLE" / "IMG_0101.JPG", "photo");
  // The phone gives its figures as text; the test later expects them as numbers, so "70660000000"
  // must come back as 70660000000, which is too large for 32 bits.
  phone.files().set_device_info({{"Model", "iPhone15,4"},
                                 {"FSTotalBytes", "128000000000"},
                                 {"FSFreeBytes", "70660000000"},
                                 {"FSBlockSize", "4096"}});
  // Must be set before the first mux_connect() and default_mux_address(), which take no address
  // here and so depend on this variable to reach the fake.
  test::ScopedEnv socket("QV_USBMUXD_SOCKET", phone.mux().socket_path());

  // The device list, on a connection of its own.
  std::vector<MuxDevice> devices;
  {
    auto mux = mux_connect();
    ASSERT_TRUE(mux) << device_error_text(mux.error());
    auto listed = mux_list_devices(*mux);
    ASSERT_TRUE(listed) << device_error_text(listed.error());
    // Moved out because `listed` ends with this block, while `device` below refers into `devices`
    // for the rest of the test.
    devices = std::move(listed).value();
  }
  // Stops the test here on an empty list, since devices[0] would then be out of range.
  ASSERT_EQ(devices.size(), 1u);
  const MuxDevice& device = devices[0];
  EXPECT_TRUE(std::holds_alternative<MuxConnectionUsb>(device.connection));

  // Trust: the pairing record can be read.
  {
    auto mux = mux_connect();
    ASSERT_TRUE(mux);
    auto record = mux_read_pair_record(*mux, device.udid);
    ASSERT_TRUE(record) << device_error_text(record.error());
    EXPECT_EQ(record->device_certificate, test::test_pki().device.certificate_der());
  }

  // The phone's values in the clear.
  auto link = device_link_for(device, default_mux_address(), "quorvale-backup");
  {
    // This connection closes with the block. Its single lookup is the first "GetValue" in the
    // request list checked below.
    auto lockdown = lockdown_connect(*link);
    ASSERT_TRUE(lockdown) << device_error_text(lockdown.error());
    auto type = lockdown_get_value(*lockdown, std::string("ProductType"), std::nullopt);
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, PlistValue("iPhone15,4"));
  }

  // The file service: a second lockdown connection, its session in TLS, then the service port.
  auto afc = afc_connect(*link);
  ASSERT_TRUE(afc) << device_error_text(afc.error());
  EXPECT_EQ(afc->connection.udid, std::string(test::FakePhone::kUdid));
  EXPECT_EQ(afc->connection.label, "quorvale-backup");

  auto folders = afc_list_dir(*afc, "/DCIM");
  ASSERT_TRUE(folders) << device_error_text(folders.error());
  // The phone's "." and ".." entries are passed on, so a caller that walks folders has to skip
  // them itself.
  EXPECT_EQ(*folders, (std::vector<std::string>{".", "..", "100APPLE", "101APPLE"}));
  EXPECT_EQ(phone.files().served_in_tls(), GetParam().service_tls);
  auto files = afc_list_dir(*afc, "/DCIM/100APPLE");
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::vector<std::string>{".", "..", "IMG_0001.HEIC", "IMG_0002.MOV"}));
  auto info = afc_device_info(*afc);
  ASSERT_TRUE(info) << device_error_text(info.error());
  EXPECT_EQ(info->total_bytes, 128000000000u);
  EXPECT_EQ(info->free_bytes, 70660000000u);
  // One packet for each call so far: two folder listings and one device info make 3. Another call
  // on `afc` above this line changes the number.
  EXPECT_EQ(afc->packet_counter, 3u);

  // What the phone saw: the session's requests after StartSession came inside TLS, and the pairing
  // record was fetched once more only when the service asked for TLS.
  auto frames = phone.lockdown().frames();
  std::vector<std::string> requests;
  for (const auto& frame : frames) requests.push_back(frame.request + (frame.in_tls ? " (TLS)" : ""));
  // The first GetValue is the ProductType lookup above; the other four requests come from
  // afc_connect. A change in the order or number of its lockdown requests shows here.
  EXPECT_EQ(requests, (std::vector<std::string>{"GetValue", "GetValue", "StartSession", "GetValue (TLS)",
                                                "StartService (TLS)"}));
  int pair_record_reads = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const auto& request : phone.mux().requests()) pair_record_reads += request.message_type == "ReadPairRecord";
  // The test's own read is one and the lockdown session's is the second; a file service in TLS
  // makes the third.
  EXPECT_EQ(pair_record_reads, GetParam().service_tls ? 3 : 2);
}

// Binary replies are tried only together with service TLS, so three of the four combinations run.
INSTANTIATE_TEST_SUITE_P(Forms, PhoneSession,
                         ::testing::Values(Variant{false, false}, Variant{true, false}, Variant{true, true}),
                         [](const auto& info) {
                           // Gives names such as "ServiceTlsBinaryReplies"; GoogleTest needs each
                           // to be unique and made of letters and digits.
                           return std::string(info.param.service_tls ? "ServiceTls" : "ServiceClear") +
                                  (info.param.binary_replies ? "BinaryReplies" : "XmlReplies");
                         });

TEST(PhoneSessionFailures, ALockedPhoneKeepsItsWordInTheError) {
  test::FakePhone phone;
  // Replaces only the StartSession answer, so afc_connect gets as far as the session and fails
  // there.
  phone.lockdown().set_reply("StartSession", *write_plist_xml(PlistDict().set("Error", "PasswordProtected")));
  // Built by hand instead of listed, and the link below gets phone.address() directly, so this
  // test needs no socket variable.
  MuxDevice device{test::FakePhone::kUdid, MuxConnectionUsb{}, test::FakePhone::kDeviceId};
  auto afc = afc_connect(*device_link_for(device, phone.address(), "quorvale-backup"));
  ASSERT_FALSE(afc);
  EXPECT_EQ(device_error_text(afc.error()), "unknown error `PasswordProtected` returned from device");
}

TEST(PhoneSessionFailures, AnUntrustedPhoneHasNoPairingRecord) {
  test::FakePhone phone;
  // The reply is a well-formed property list without PairRecordData. The error expected below
  // names that missing key, and the number 2 does not appear in it.
  phone.mux().set_pair_record_reply(test::FakePhone::kUdid, *write_plist_xml(PlistDict().set("Number", 2)));
  MuxDevice device{test::FakePhone::kUdid, MuxConnectionUsb{}, test::FakePhone::kDeviceId};
  auto afc = afc_connect(*device_link_for(device, phone.address(), "quorvale-backup"));
  ASSERT_FALSE(afc);
  EXPECT_EQ(device_error_text(afc.error()),
            "unexpected response from device: missing PairRecordData in pair record response");
}

}  // namespace
}  // namespace qv
