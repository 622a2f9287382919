/*
 * Tests the client side of the usbmuxd protocol: listing devices, reading their network addresses
 * and opening a stream to a port on the phone. mux_connect_to opens a connection with a tag, and
 * that connection then either serves requests or is handed over to mux_connect_device, which turns
 * it into the stream. Messages have a 16-byte header of four little-endian 32-bit numbers,
 * followed by a property list. The fake multiplexer gets its answer before the client sends a
 * request and keeps the requests for comparison.
 */
#include <gtest/gtest.h>

#include "fakes/common/scoped_env.h"
#include "fakes/iphone/binary_plist_writer.h"
#include "fakes/iphone/expected_plist.h"
#include "fakes/iphone/fake_phone.h"
#include "iphone/device_link.h"
#include "iphone/io_deadline.h"
#include "iphone/multiplexer_client.h"
#include "iphone/plist_xml_writer.h"

namespace qv {
namespace {

using test::FakeMultiplexer;
using test::FakePhone;

// The id is 64 bits wide so that tests can build values the client must refuse, such as -1 and
// 4294967296. Without an address the NetworkAddress key is left out altogether.
PlistDict entry(std::int64_t id, const char* type, const char* serial, std::optional<Bytes> address = {}) {
  PlistDict properties;
  properties.set("ConnectionType", type);
  properties.set("SerialNumber", serial);
  if (address) properties.set("NetworkAddress", *address);
  PlistDict e;
  e.set("DeviceID", id);
  e.set("Properties", properties);
  return e;
}

std::string list_reply(PlistArray entries, bool binary = false) {
  PlistDict reply;
  reply.set("DeviceList", std::move(entries));
  return binary ? test::write_plist_binary(reply) : *write_plist_xml(reply);
}

// Fills the rest with zeros, so {2} with size 16 gives a 2 and fifteen zeros. The head must not be
// longer than size, because the writes are not checked.
Bytes address_bytes(std::initializer_list<int> head, std::size_t size) {
  Bytes bytes(size, 0);
  std::size_t i = 0;
  for (int b : head) bytes[i++] = static_cast<std::uint8_t>(b);
  return bytes;
}

TEST(MuxListDevices, SendsTheExactRequestAndReadsBothForms) {
  for (bool binary : {false, true}) {
    FakePhone phone({.binary_replies = binary});
    auto connection = mux_connect_to(phone.address(), 0);
    ASSERT_TRUE(connection);
    auto devices = mux_list_devices(*connection);
    ASSERT_TRUE(devices) << device_error_text(devices.error());
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_EQ(devices->at(0).udid, FakePhone::kUdid);
    EXPECT_EQ(devices->at(0).device_id, FakePhone::kDeviceId);
    EXPECT_TRUE(std::holds_alternative<MuxConnectionUsb>(devices->at(0).connection));
    // Compares the whole frame, so the order of the entries counts as well. The 0 at the end is
    // the tag chosen in mux_connect_to, which travels in the header.
    EXPECT_EQ(phone.mux().requests().at(0).bytes,
              FakeMultiplexer::frame(test::expected_dict_document(
                                         test::expected_string_entry("MessageType", "ListDevices") +
                                         test::expected_string_entry("ClientVersionString", "tethra-rs") +
                                         test::expected_integer_entry("kLibUSBMuxVersion", 3)),
                                     0));
  }
}

// A network entry whose address is missing or too short is left out without failing the list. A
// USB entry is kept whatever address it carries, and a connection type that is not recognised is
// kept as unknown along with its text. Types are compared by case, so "usb" is not USB.
TEST(MuxListDevices, EntriesKeptAndDropped) {
  // The folder is declared before the fake built on its path, so it is destroyed after the fake.
  test::TempFolder folder("qvi");
  FakeMultiplexer mux(folder.path());
  mux.set_device_list_reply(list_reply({
      entry(1, "Network", "NO-ADDRESS"),
      entry(2, "USB", "USB-1", address_bytes({2}, 16)),
      entry(3, "Network", "SHORT", address_bytes({2}, 7)),
      entry(4, "Network", "V4", address_bytes({16, 2, 0, 0, 192, 168, 1, 5}, 16)),
      entry(5, "Network", "V6-SHORT", address_bytes({30}, 27)),
      entry(6, "usb", "LOWER"),
      entry(7, "Network", "V6", address_bytes({28, 30, 0, 0, 0, 0, 0, 0, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 28)),
  }));
  auto connection = mux_connect_to(mux.address(), 0);
  auto devices = mux_list_devices(*connection);
  ASSERT_TRUE(devices);
  std::vector<std::string> kept;
  for (const auto& d : *devices) kept.push_back(d.udid);
  // The order of the reply is kept. The checks below rely on it: V4 is at index 1, LOWER at 2 and
  // V6 at 3.
  EXPECT_EQ(kept, (std::vector<std::string>{"USB-1", "V4", "LOWER", "V6"}));
  EXPECT_EQ(mux_network_address_text(std::get<MuxConnectionNetwork>(devices->at(1).connection)), "192.168.1.5");
  EXPECT_EQ(std::get<MuxConnectionUnknown>(devices->at(2).connection).text, "usb");
  EXPECT_EQ(mux_network_address_text(std::get<MuxConnectionNetwork>(devices->at(3).connection)), "fe80::1");
}

// Calls the parser directly to see the errors that the list hides when it drops an entry.
TEST(ParseMuxDevice, NetworkAddresses) {
  struct Case {
    Bytes address;
    std::string expect;  // address text, "Unknown: ..." or "error: ..."
  };
  // The address may begin with the family, or with its own length (16 or 28) and then the family;
  // 2 means IPv4 and 30 means IPv6. In both layouts the IPv4 address is in bytes 4 to 7, so {16,
  // 2, 0, 0, 10, 0, 0, 2} reads as 10.0.0.2. A length that does not fit its family gives an
  // unknown connection showing the family in hex. The 8-byte minimum is tested before the family,
  // which is why {2} with 7 bytes gets the general message.
  const Case cases[] = {
      {address_bytes({2, 0, 0, 0, 10, 0, 0, 1}, 16), "10.0.0.1"},
      {address_bytes({16, 2, 0, 0, 10, 0, 0, 2}, 16), "10.0.0.2"},
      {address_bytes({16, 2}, 15), "error: IPv4 network address too short, expected 16 bytes"},
      {address_bytes({30}, 27), "error: IPv6 network address too short, expected 28 bytes"},
      {address_bytes({16, 0x1e}, 16), "Unknown: Network 1e"},
      {address_bytes({28, 2}, 28), "Unknown: Network 02"},
      {address_bytes({5}, 16), "Unknown: Network 05"},
      {address_bytes({2}, 7), "error: network address too short, expected at least 8 bytes"},
  };
  for (const auto& c : cases) {
    PlistDict properties;
    properties.set("ConnectionType", "Network");
    properties.set("SerialNumber", "S");
    properties.set("NetworkAddress", c.address);
    auto device = parse_mux_device(properties, 1);
    std::string got;
    // Folds the three possible outcomes into one string, so a table row can state any of them.
    if (!device) got = "error: " + device.error().detail();
    else if (auto* n = std::get_if<MuxConnectionNetwork>(&device->connection)) got = mux_network_address_text(*n);
    else got = "Unknown: " + std::get<MuxConnectionUnknown>(device->connection).text;
    EXPECT_EQ(got, c.expect);
  }
  PlistDict no_address;
  no_address.set("ConnectionType", "Network");
  no_address.set("SerialNumber", "S");
  EXPECT_EQ(parse_mux_device(no_address, 1).error().detail(), "network device missing NetworkAddress field");
}

// In contrast to an unusable network address, an entry with a wrong structure makes the call fail,
// and the good entries beside it are lost too.
TEST(MuxListDevices, ABadShapeFailsTheWholeList) {
  PlistDict no_properties;
  no_properties.set("DeviceID", 1);
  PlistDict no_serial;
  no_serial.set("DeviceID", 1);
  no_serial.set("Properties", PlistDict().set("ConnectionType", "USB"));
  // 4294967296 is one more than 32 bits can hold and would become 0 if it were cut. That row puts
  // a good entry first, to show that no partial list is returned.
  const std::pair<const char*, std::string> replies[] = {
      {"DeviceID above 32 bits", list_reply({entry(1, "USB", "A"), entry(4294967296, "USB", "B")})},
      {"negative DeviceID", list_reply({entry(-1, "USB", "A")})},
      {"no Properties", list_reply({no_properties})},
      {"no SerialNumber", list_reply({no_serial})},
      {"no DeviceList", *write_plist_xml(PlistDict().set("Other", 1))},
      {"reply not a dictionary", *write_plist_xml(PlistValue(PlistArray{}))},
  };
  for (const auto& [name, reply] : replies) {
    test::TempFolder folder("qvi");
    FakeMultiplexer mux(folder.path());
    mux.set_device_list_reply(reply);
    auto connection = mux_connect_to(mux.address(), 0);
    auto devices = mux_list_devices(*connection);
    ASSERT_FALSE(devices) << name;
    EXPECT_EQ(devices.error().kind(), DeviceErrorKind::PropertyList) << name;
  }
  test::TempFolder folder("qvi");
  FakeMultiplexer mux(folder.path());
  // An empty DeviceList is a normal answer meaning no devices, and must not be confused with a
  // missing one.
  mux.set_device_list_reply(list_reply({}));
  auto connection = mux_connect_to(mux.address(), 0);
  EXPECT_TRUE(mux_list_devices(*connection)->empty());
}

TEST(MuxReadDict, MalformedHeadersReadNothingMore) {
  // Builds the header byte by byte, lowest byte first, so the result does not depend on the
  // machine. The size includes the 16 header bytes: header(100) starts with 0x64 and three zeros,
  // and promises a body of 84 bytes.
  auto header = [](std::uint32_t size) {
    std::string h;
    for (std::uint32_t v : {size, 1u, 8u, 0u})
      for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
    return h;
  };
  struct Case {
    const char* name;
    std::string raw;
    DeviceErrorKind kind;
    std::string detail;
  };
  // Sizes below 16 need their own check, because subtracting the header from 15 in unsigned
  // arithmetic would wrap to a huge body length. Size 16 is a legal header with an empty body,
  // which then fails as a property list. The oversized row has to fail on the size, before the
  // body is awaited. "hello" is 5 bytes, hence 16 + 5.
  const Case cases[] = {
      {"size 16, empty body", header(16), DeviceErrorKind::PropertyList, ""},
      {"size below 16", header(15) + std::string(100, 'x'), DeviceErrorKind::PropertyList,
       "reply size below the header size"},
      {"size zero", header(0), DeviceErrorKind::PropertyList, "reply size below the header size"},
      {"size far above the cap", header(0xFFFFFFF0u), DeviceErrorKind::PropertyList, "reply larger than allowed"},
      {"closed after 10 bytes", header(100).substr(0, 10), DeviceErrorKind::Socket, "early eof"},
      {"closed inside the body", header(100) + "<plist>", DeviceErrorKind::Socket, "early eof"},
      {"body not a property list", header(16 + 5) + "hello", DeviceErrorKind::PropertyList, ""},
  };
  for (const auto& c : cases) {
    test::TempFolder folder("qvi");
    FakeMultiplexer mux(folder.path());
    mux.set_raw_answer(c.raw);
    auto connection = mux_connect_to(mux.address(), 0);
    auto devices = mux_list_devices(*connection);
    ASSERT_FALSE(devices) << c.name;
    EXPECT_EQ(devices.error().kind(), c.kind) << c.name;
    // Rows without a detail are checked by kind alone.
    if (!c.detail.empty()) {
      EXPECT_EQ(devices.error().detail(), c.detail) << c.name;
    }
  }
}

TEST(MuxConnect, UnreachableSocketIsASocketError) {
  test::TempFolder folder("qvi");
  // The new folder holds no socket called "none", so connecting to this path fails.
  auto connection = mux_connect_to(MuxUnixSocket{(folder.path() / "none").string()}, 0);
  ASSERT_FALSE(connection);
  EXPECT_EQ(device_error_text(connection.error()), "device socket io failed");
  auto tcp = mux_connect_to(MuxTcpSocket{"not an address", 1}, 0);
  // The specific reason stays available through io_error(), although the user text for socket
  // errors is fixed.
  EXPECT_EQ(tcp.error().io_error()->message, "could not resolve to any address");
}

TEST(MuxConnectDevice, ResultCodes) {
  struct Case {
    std::optional<std::int64_t> number;  // none: the reply has no integer Number
    std::string text;                    // empty: success
  };
  // Codes 4 and 5 lie between known ones and must not be taken for a neighbour. The last row is
  // answered with Number as the text "0", which must count as missing and not as success.
  const Case cases[] = {
      {0, ""},
      {1, "bad command"},
      {2, "bad device"},
      {3, "device refused connection"},
      {6, "usb bad version"},
      {4, "unexpected response from device: unknown usbmuxd connect error code"},
      {5, "unexpected response from device: unknown usbmuxd connect error code"},
      {7, "unexpected response from device: unknown usbmuxd connect error code"},
      {-1, "unexpected response from device: unknown usbmuxd connect error code"},
      {std::nullopt, "unexpected response from device: missing Number field in usbmuxd connect response"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder("qvi");
    FakeMultiplexer mux(folder.path());
    // Gives the fake a listener on the port, so that result 0 can lead to a stream. The handler
    // does nothing because the test looks only at the connect result.
    mux.on_port(62078, [](test::PeerChannel) {});
    if (c.number) mux.set_connect_result(*c.number);
    else mux.set_connect_reply(*write_plist_xml(PlistDict().set("Number", "0")));
    auto connection = mux_connect_to(mux.address(), 0);
    // The connection is moved in because after a successful Connect the same socket carries the
    // phone's data and can no longer take multiplexer requests.
    auto stream = mux_connect_device(std::move(connection).value(), 7, 62078);
    EXPECT_EQ(stream ? "" : device_error_text(stream.error()), c.text);
  }
}

TEST(DeviceLink, ConnectSendsTheLinkTagAndTheSwappedPort) {
  FakePhone phone;
  MuxDevice device{FakePhone::kUdid, MuxConnectionUsb{}, FakePhone::kDeviceId};
  auto link = device_link_for(device, phone.address(), "quorvale-backup");
  auto first = link->connect(62078);
  auto second = link->connect(62078);
  ASSERT_TRUE(first) << device_error_text(first.error());
  ASSERT_TRUE(second);
  // Each connect opens its own connection to the multiplexer, so the two streams can be used
  // independently. This is also why two requests are recorded below.
  EXPECT_NE(first->stream.get(), second->stream.get());
  EXPECT_EQ(first->label, "quorvale-backup");
  EXPECT_FALSE(first->udid);

  auto requests = phone.mux().requests();
  ASSERT_EQ(requests.size(), 2u);
  // The port is sent with its two bytes swapped: 62078 is 0xF27E, which becomes 0x7EF2, or 32498.
  // The 7 in the header is the tag of the link, here the same number as the DeviceID.
  EXPECT_EQ(requests[0].bytes,
            FakeMultiplexer::frame(test::expected_dict_document(test::expected_string_entry("MessageType", "Connect") +
                                                                test::expected_integer_entry("DeviceID", 7) +
                                                                test::expected_integer_entry("PortNumber", 32498)),
                                   7));
  EXPECT_NE(link->debug_text().find("UsbmuxdProvider"), std::string::npos);

  auto pairing = link->pairing_record();
  ASSERT_TRUE(pairing);
  // The link sends the pairing request itself, with the same tag as its connects, so it is now the
  // newest request.
  EXPECT_EQ(phone.mux().requests().back().message_type, "ReadPairRecord");
  EXPECT_EQ(phone.mux().requests().back().tag, 7u);
}

TEST(DeviceLink, PortBytesAreSwapped) {
  test::TempFolder folder("qvi");
  FakeMultiplexer mux(folder.path());
  // The fake listens under the unswapped number. The connect therefore succeeds only if the
  // swapped port in the request leads back to 0x1234, and the text check then confirms the number
  // sent.
  mux.on_port(0x1234, [](test::PeerChannel) {});
  auto connection = mux_connect_to(mux.address(), 0);
  ASSERT_TRUE(mux_connect_device(std::move(connection).value(), 1, 0x1234));
  EXPECT_NE(mux.requests().at(0).bytes.find("<integer>13330</integer>"), std::string::npos);  // 0x3412
}

TEST(MuxReadDict, ASilentPeerEndsAtTheDeadline) {
  test::TempFolder folder("qvi");
  FakeMultiplexer mux(folder.path());
  mux.set_silent();
  auto connection = mux_connect_to(mux.address(), 0);
  // Created before the list call and kept alive across it, because the fake accepts the request
  // and gives no answer. The caller can tell this case from other failures with
  // device_error_timed_out.
  ScopedIoDeadline deadline(std::chrono::milliseconds(50));
  auto devices = mux_list_devices(*connection);
  ASSERT_FALSE(devices);
  EXPECT_TRUE(device_error_timed_out(devices.error()));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(MuxConnect, DefaultAddressIsThePlatformSocket) {
  test::FakePhone phone;
  // The variable must stay set for both calls below, since default_mux_address takes the socket
  // path from it. The guard is therefore a named local that lives to the end of the test.
  test::ScopedEnv socket("QV_USBMUXD_SOCKET", phone.mux().socket_path());
  EXPECT_EQ(std::get<MuxUnixSocket>(default_mux_address()).path, phone.mux().socket_path());
  auto connection = mux_connect();
  ASSERT_TRUE(connection);
  // A connection opened without an explicit tag uses 0, as the other tests pass by hand.
  EXPECT_EQ(connection->tag, 0u);
  EXPECT_TRUE(mux_list_devices(*connection));
}

}  // namespace
}  // namespace qv
