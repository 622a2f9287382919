/*
 * Runs the lockdown client against a fake phone that records the frames it receives and answers
 * with prepared replies. A test sets the reply first, connects through a provider link, makes the
 * request, and then checks the result or the recorded bytes. A frame is a four-byte big-endian
 * length followed by a property list. Starting a session moves the same client into TLS, so later
 * requests travel encrypted. Once the stream can no longer be framed or its TLS upgrade has
 * failed, the client refuses further requests without using the connection.
 */
#include <gtest/gtest.h>

#include "fakes/iphone/binary_plist_writer.h"
#include "fakes/iphone/expected_plist.h"
#include "fakes/iphone/fake_phone.h"
#include "iphone/lockdown_client.h"
#include "iphone/plist_xml_writer.h"

namespace qv {
namespace {

using test::FakeLockdown;
using test::FakePhone;

// GoogleTest builds a new fixture for each test, so prepared replies and recorded frames do not
// leak from one test to the next. Within a test they stay until they are replaced, which matters
// in the loops below.
class LockdownTest : public ::testing::Test {
 protected:
  // The label given here reaches the phone as the Label entry of requests. Callers pass the link
  // as a temporary that is gone after the connect statement, so the client must not depend on it
  // later.
  std::unique_ptr<UsbmuxdProvider> link(const std::string& label = "quorvale-backup") {
    MuxDevice device{FakePhone::kUdid, MuxConnectionUsb{}, FakePhone::kDeviceId};
    return device_link_for(device, phone.address(), label);
  }
  LockdownClient connect() {
    auto client = lockdown_connect(*link());
    // An ASSERT cannot be used in a function that returns a value, so this records the failure and
    // the code goes on to value().
    EXPECT_TRUE(client) << device_error_text(client.error());
    return std::move(client).value();
  }
  // Reading the record goes through the multiplexer and adds no lockdown frame, so it does not
  // disturb the frame counts checked below.
  PairingRecord pairing() { return link()->pairing_record().value(); }
  // Gives the body without its length. set_reply takes this form, while set_raw_frame takes the
  // bytes with the length in front.
  static std::string body(const PlistDict& dict) { return *write_plist_xml(dict); }

  FakePhone phone;
};

// The label has 12 characters but takes 15 bytes in UTF-8, because ë needs two and the curly quote
// three. A length counted in characters would be 3 too small and would cut off the end of the
// body.
TEST_F(LockdownTest, GetValueFramesTheRequestByItsByteLength) {
  auto client = lockdown_connect(*link("Zoë’s backup"));
  ASSERT_TRUE(client);
  auto value = lockdown_get_value(*client, std::string("ProductType"), std::string("com.apple.disk_usage"));
  ASSERT_TRUE(value) << device_error_text(value.error());
  // The comparison is by bytes, so the order Label, Request, Key, Domain is part of what is
  // checked.
  std::string xml = test::expected_dict_document(
      test::expected_string_entry("Label", "Zoë’s backup") + test::expected_string_entry("Request", "GetValue") +
      test::expected_string_entry("Key", "ProductType") + test::expected_string_entry("Domain", "com.apple.disk_usage"));
  EXPECT_EQ(phone.lockdown().frames().at(0).bytes, FakeLockdown::frame(xml));
  EXPECT_EQ(phone.lockdown().frames().at(0).bytes.size(), 4 + xml.size());

  // Without key and domain neither is sent.
  ASSERT_TRUE(lockdown_get_value(*client, std::nullopt, std::nullopt));
  // Index 0 was the first GetValue, so connecting sends no lockdown frame of its own and this
  // request is at index 1.
  std::string second = phone.lockdown().frames().at(1).bytes;
  EXPECT_EQ(second.find("<key>Key</key>"), std::string::npos);
  EXPECT_EQ(second.find("<key>Domain</key>"), std::string::npos);
}

// Covers a string, an integer, data and a dictionary, each sent as XML and as a binary property
// list. The client has to recognise the form from the body, since the request does not differ
// between the two rounds.
TEST_F(LockdownTest, GetValueGivesTheValueOfAnyTypeInEitherForm) {
  const PlistValue values[] = {PlistValue("iPhone15,4"), PlistValue(42), PlistValue(bytes_of("\x01\x02")),
                               PlistValue(PlistDict().set("A", true))};
  for (bool binary : {false, true}) {
    for (const auto& value : values) {
      PlistDict reply;
      reply.set("Value", value);
      phone.lockdown().set_reply("GetValue", binary ? test::write_plist_binary(reply) : body(reply));
      auto client = connect();
      auto got = lockdown_get_value(client, std::string("K"), std::nullopt);
      ASSERT_TRUE(got) << device_error_text(got.error());
      EXPECT_EQ(*got, value);
    }
  }
}

TEST_F(LockdownTest, ErrorRepliesBecomeDeviceErrors) {
  struct Case {
    PlistDict reply;
    std::string text;
  };
  // An integer error is shown as its digits unless ErrorString holds a known word, which then
  // decides the kind. ErrorDescription is added in parentheses only when it is text. A boolean
  // Error is refused as malformed, and a reply with neither Error nor Value is reported as missing
  // its Value.
  const Case cases[] = {
      {PlistDict().set("Error", "DeviceLocked"), "device locked"},
      {PlistDict().set("Error", "InvalidHostID"), "device does not have pairing file"},
      {PlistDict().set("Error", 7), "unknown error `7` returned from device"},
      {PlistDict().set("Error", 7).set("ErrorString", "GetProhibited"), "this request was prohibited"},
      {PlistDict().set("Error", "PasswordProtected").set("ErrorDescription", "unlock first"),
       "unknown error `PasswordProtected (unlock first)` returned from device"},
      {PlistDict().set("Error", "PasswordProtected").set("ErrorDescription", 3),
       "unknown error `PasswordProtected` returned from device"},
      {PlistDict().set("Error", true), "unexpected response from device: error value is not a string or integer"},
      {PlistDict().set("Error", "InternalError").set("DetailedError",
                                                     "There is no matching entry in the device map for x"),
       "image not mounted"},
      {PlistDict().set("Request", "GetValue"), "unexpected response from device: missing Value in GetValue response"},
  };
  for (const auto& c : cases) {
    phone.lockdown().set_reply("GetValue", body(c.reply));
    // A new client for each row keeps one failed exchange from influencing the next.
    auto client = connect();
    auto value = lockdown_get_value(client, std::string("K"), std::nullopt);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(device_error_text(value.error()), c.text);
  }
}

TEST_F(LockdownTest, BadFramesAreRefused) {
  struct Case {
    const char* name;
    std::string frame;
    DeviceErrorKind kind;
  };
  // The strings with zero bytes need an explicit size, or they would end at the first zero. The
  // third row announces 0x50, which is 80 bytes, but delivers the 7 bytes of "<plist>". The last
  // row announces 4294967280 bytes and must be refused from the length alone. A stream that ends
  // early is a Socket error, while a bad length or body is a PropertyList error.
  const Case cases[] = {
      {"length 0", FakeLockdown::frame(""), DeviceErrorKind::PropertyList},
      {"array on top", FakeLockdown::frame(*write_plist_xml(PlistValue(PlistArray{}))), DeviceErrorKind::PropertyList},
      {"closed inside the body", std::string("\0\0\0\x50<plist>", 11), DeviceErrorKind::Socket},
      {"closed inside the length", std::string("\0\0", 2), DeviceErrorKind::Socket},
      {"length above the cap", "\xFF\xFF\xFF\xF0", DeviceErrorKind::PropertyList},
  };
  for (const auto& c : cases) {
    phone.lockdown().set_raw_frame("GetValue", c.frame);
    auto client = connect();
    auto value = lockdown_get_value(client, std::string("K"), std::nullopt);
    ASSERT_FALSE(value) << c.name;
    EXPECT_EQ(value.error().kind(), c.kind) << c.name;
  }
  // After a frame too large to take, the rest of the stream cannot be framed: the client gives it up.
  auto client = connect();
  // The raw frame of the last row is still set, so this call meets the oversized length again. The
  // next call on the same client must then fail with a different kind.
  ASSERT_FALSE(lockdown_get_value(client, std::string("K"), std::nullopt));
  EXPECT_EQ(lockdown_get_value(client, std::string("K"), std::nullopt).error().kind(),
            DeviceErrorKind::NoEstablishedConnection);
}

// One call makes two requests in the clear connection's order: a query for ProductVersion, then
// StartSession with the ids from the pairing record. The value read afterwards shows that the
// client still works once it has switched to TLS.
TEST_F(LockdownTest, StartSessionSendsItsRequestsThenGoesIntoTls) {
  auto client = connect();
  PairingRecord record = pairing();
  DeviceStatus started = lockdown_start_session(client, record);
  ASSERT_TRUE(started) << device_error_text(started.error());
  EXPECT_EQ(client.session_id, "5E551011-0000-4000-8000-000000000001");

  auto value = lockdown_get_value(client, std::string("ProductType"), std::nullopt);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, PlistValue("iPhone15,4"));

  auto frames = phone.lockdown().frames();
  // The count must be right before the frames are indexed below.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(frames[0].bytes.find("<string>ProductVersion</string>"), std::string::npos);
  EXPECT_EQ(frames[1].bytes, FakeLockdown::frame(test::expected_dict_document(
                                 test::expected_string_entry("Label", "quorvale-backup") +
                                 test::expected_string_entry("Request", "StartSession") +
                                 test::expected_string_entry("HostID", record.host_id) +
                                 test::expected_string_entry("SystemBUID", record.system_buid))));
  // StartSession itself still goes in plain form. The switch happens after its reply, so the first
  // request inside TLS is the GetValue that follows.
  EXPECT_FALSE(frames[1].in_tls);
  EXPECT_TRUE(frames[2].in_tls);
  // The phone identifies the computer by the certificate presented in the handshake, which has to
  // be the host certificate of the pairing record.
  EXPECT_EQ(phone.lockdown().client_certificate(), record.host_certificate);
}

TEST_F(LockdownTest, StartSessionNeedsSslEnabled) {
  struct Case {
    PlistDict reply;
    std::string text;
  };
  // EnableSessionSSL must be a boolean: the string "true" counts as missing, and a real false gets
  // its own message. The last row carries no text because it is checked by kind, which shows that
  // an error reply is handled before the SSL field is looked for.
  const Case cases[] = {
      {PlistDict().set("SessionID", "S"), "missing EnableSessionSSL in StartSession response"},
      {PlistDict().set("EnableSessionSSL", "true"), "missing EnableSessionSSL in StartSession response"},
      {PlistDict().set("EnableSessionSSL", false), "EnableSessionSSL is false in StartSession response"},
      {PlistDict().set("Error", "InvalidHostID"), ""},
  };
  for (const auto& c : cases) {
    phone.lockdown().set_reply("StartSession", body(c.reply));
    auto client = connect();
    DeviceStatus started = lockdown_start_session(client, pairing());
    ASSERT_FALSE(started);
    if (c.text.empty()) {
      EXPECT_EQ(started.error().kind(), DeviceErrorKind::InvalidHostID);
    } else {
      EXPECT_EQ(started.error().detail(), c.text);
    }
  }
}

TEST_F(LockdownTest, AfterAFailedTlsUpgradeNothingIsSent) {
  // The phone agrees to the session, then hangs up instead of the handshake.
  phone.lockdown().set_raw_frame("StartSession", FakeLockdown::frame(body(PlistDict().set("EnableSessionSSL", true))));
  auto client = connect();
  DeviceStatus started = lockdown_start_session(client, pairing());
  ASSERT_FALSE(started);
  // A hang-up during the handshake is reported as a socket failure, not as a TLS one.
  EXPECT_EQ(started.error().kind(), DeviceErrorKind::Socket);
  // The count is taken after the failed upgrade. Comparing it again at the end shows that the
  // three refused calls wrote nothing to the phone, including the attempt to start the session
  // anew.
  std::size_t frames = phone.lockdown().frames().size();
  auto value = lockdown_get_value(client, std::string("ProductType"), std::nullopt);
  EXPECT_EQ(value.error().kind(), DeviceErrorKind::NoEstablishedConnection);
  EXPECT_EQ(lockdown_start_service(client, "com.apple.afc").error().kind(), DeviceErrorKind::NoEstablishedConnection);
  EXPECT_EQ(lockdown_start_session(client, pairing()).error().kind(), DeviceErrorKind::NoEstablishedConnection);
  EXPECT_EQ(phone.lockdown().frames().size(), frames);
}

// No session is started here, so asking for a service does not depend on one at this level. The
// result tells the caller which port to connect to and whether to use TLS there.
TEST_F(LockdownTest, StartServicePortAndTls) {
  struct Case {
    PlistDict reply;
    std::optional<ServiceEndpoint> endpoint;
    std::string text;
  };
  // 65535 is the highest port taken. 127614 minus 65536 is 62078, so a plain cut to 16 bits would
  // yield a valid but wrong port. A negative port and a port sent as text fail with different
  // messages. EnableServiceSSL is optional: when it is absent or not a boolean the service is used
  // without TLS, unlike the strict check in StartSession.
  const Case cases[] = {
      {PlistDict().set("Port", 49152).set("EnableServiceSSL", true), ServiceEndpoint{49152, true}, ""},
      {PlistDict().set("Port", 65535), ServiceEndpoint{65535, false}, ""},
      // Cut to 16 bits, 127614 would be the lockdown port itself.
      {PlistDict().set("Port", 127614), std::nullopt, "Port is above 65535 in StartService response"},
      {PlistDict().set("Port", 65536), std::nullopt, "Port is above 65535 in StartService response"},
      {PlistDict().set("Port", 1).set("EnableServiceSSL", "yes"), ServiceEndpoint{1, false}, ""},
      {PlistDict().set("Port", -1), std::nullopt, "Port is not an unsigned integer in StartService response"},
      {PlistDict().set("Port", "49152"), std::nullopt, "missing Port in StartService response"},
      {PlistDict(), std::nullopt, "missing Port in StartService response"},
  };
  for (const auto& c : cases) {
    phone.lockdown().set_reply("StartService", body(c.reply));
    auto client = connect();
    auto endpoint = lockdown_start_service(client, "com.apple.afc");
    if (c.endpoint) {
      ASSERT_TRUE(endpoint) << device_error_text(endpoint.error());
      EXPECT_EQ(endpoint->port, c.endpoint->port);
      EXPECT_EQ(endpoint->use_tls, c.endpoint->use_tls);
    } else {
      ASSERT_FALSE(endpoint);
      EXPECT_EQ(endpoint.error().detail(), c.text);
    }
  }
  // The last frame comes from the last row, but the request is the same for each row. It carries
  // no Label, unlike GetValue and StartSession.
  EXPECT_EQ(phone.lockdown().frames().back().bytes,
            FakeLockdown::frame(test::expected_dict_document(test::expected_string_entry("Request", "StartService") +
                                                             test::expected_string_entry("Service", "com.apple.afc"))));
}

TEST_F(LockdownTest, ConnectErrorsOfTheLinkPassUnchanged) {
  // The result must be set before connecting, since the refusal comes from the multiplexer before
  // lockdown is reached.
  phone.mux().set_connect_result(3);
  auto client = lockdown_connect(*link());
  ASSERT_FALSE(client);
  EXPECT_EQ(device_error_text(client.error()), "device refused connection");
}

}  // namespace
}  // namespace qv
