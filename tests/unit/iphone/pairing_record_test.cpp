/*
 * Follows a pairing record from its stored property list to the parsed fields, then through the
 * multiplexer request that fetches it. ensure_pem first brings stored certificate bytes into PEM
 * form, and parse_pairing_record ends up with the DER bytes whichever form was stored. Failures
 * come in two stages with separate texts: the property list and its fields, then the certificates.
 * Test keys and certificates come from one shared test_pki, so parsed results can be compared with
 * their source.
 */
#include <gtest/gtest.h>

#include "fakes/iphone/binary_plist_writer.h"
#include "fakes/iphone/expected_plist.h"
#include "fakes/iphone/fake_phone.h"
#include "iphone/base64.h"
#include "iphone/pairing_record.h"
#include "iphone/plist_xml_writer.h"

namespace qv {
namespace {

using test::pairing_record_dict;
using test::test_pki;

Bytes xml_bytes(const PlistDict& dict) { return bytes_of(*write_plist_xml(dict)); }

// The result has no line break after the end marker. Empty input still gets both markers, with an
// empty line between them.
TEST(EnsurePem, WrapsWhatIsNotPemYet) {
  EXPECT_EQ(text_of(ensure_pem(bytes_of("abc"), "CERTIFICATE")),
            "-----BEGIN CERTIFICATE-----\nabc\n-----END CERTIFICATE-----");
  EXPECT_EQ(text_of(ensure_pem(Bytes{}, "CERTIFICATE")), "-----BEGIN CERTIFICATE-----\n\n-----END CERTIFICATE-----");
  // Text that already holds begin and end markers is returned untouched, even with other text
  // around it and with labels that match neither each other nor the one asked for.
  const std::string pem = "x -----BEGIN A----- y -----END B----- z";
  EXPECT_EQ(text_of(ensure_pem(bytes_of(pem), "CERTIFICATE")), pem);

  // Bare base64 loses line breaks and blanks and is cut into 64-byte lines; a tab stays.
  std::string bare = std::string(70, 'A') + "\r\n" + std::string(10, 'B') + " \tC";
  // Without the line break and the blank, 70 + 10 + 2 = 82 characters remain. The first line takes
  // 64 of them, and the second holds the other 18: six A, ten B, the tab and the C.
  EXPECT_EQ(text_of(ensure_pem(bytes_of(bare), "X")),
            "-----BEGIN X-----\n" + std::string(64, 'A') + "\n" + std::string(6, 'A') + std::string(10, 'B') +
                "\tC\n-----END X-----");

  // Bytes that are not UTF-8 (or not base64 letters) are encoded.
  Bytes raw = {0x30, 0x82, 0xff, 0x00};
  // 0xff cannot occur in UTF-8, so these bytes are taken as raw DER. Four bytes encode to eight
  // base64 characters, which fit on one line.
  EXPECT_EQ(text_of(ensure_pem(raw, "CERTIFICATE")),
            "-----BEGIN CERTIFICATE-----\n" + base64_encode(raw) + "\n-----END CERTIFICATE-----");
}

TEST(ParsePairingRecord, CertificatesInEveryStoredFormGiveTheSameDer) {
  const auto& pki = test_pki();
  Bytes device_der = pki.device.certificate_der();
  std::string device_base64 = base64_encode(device_der);
  std::string wrapped;
  // Lines of 50 characters differ from the 64 that ensure_pem writes, so the stored line length
  // must not matter.
  for (std::size_t i = 0; i < device_base64.size(); i += 50) wrapped += device_base64.substr(i, 50) + "\n";

  // In the second form a public key section stands first, so the reader has to look for the
  // certificate section instead of taking the first one it meets.
  const std::pair<const char*, Bytes> forms[] = {
      {"PEM", bytes_of(pki.device.certificate_pem())},
      {"PEM after a key section", bytes_of(pki.device.public_key_pem() + pki.device.certificate_pem())},
      {"raw DER", device_der},
      {"bare base64 with line breaks", bytes_of(wrapped)},
  };
  for (const auto& [name, stored] : forms) {
    PlistDict dict = pairing_record_dict(pki, pki.host.key_pem_pkcs8());
    dict.set("DeviceCertificate", stored);
    auto record = parse_pairing_record(xml_bytes(dict));
    ASSERT_TRUE(record) << name << ": " << device_error_text(record.error());
    EXPECT_EQ(record->device_certificate, device_der) << name;
    // The other two certificates are checked too, so that a mix-up between the three fields would
    // show.
    EXPECT_EQ(record->host_certificate, pki.host.certificate_der());
    EXPECT_EQ(record->root_certificate, pki.root.certificate_der());
  }
}

TEST(ParsePairingRecord, FieldsAndOptionalKeys) {
  const auto& pki = test_pki();
  PlistDict dict = pairing_record_dict(pki, pki.host.key_pem_pkcs8());
  // An unknown key must not make the record fail, so records with additional entries can still be
  // read.
  dict.set("SomethingNew", 5);
  auto record = parse_pairing_record(xml_bytes(dict));
  ASSERT_TRUE(record);
  // The private key keeps its PEM text, unlike the certificates, which are converted to DER.
  EXPECT_EQ(text_of(record->host_private_key), pki.host.key_pem_pkcs8());
  EXPECT_EQ(record->host_id, "6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(record->system_buid, "30A2B1C4-1D2E-4F50-8A6B-7C8D9E0F1A2B");
  EXPECT_EQ(record->wifi_mac_address, "a4:83:e7:00:11:22");
  EXPECT_EQ(record->udid, std::string(test::FakePhone::kUdid));
  EXPECT_EQ(record->escrow_bag, bytes_of("escrow"));

  PlistDict minimal = pairing_record_dict(pki, pki.host.key_pem_pkcs8());
  PlistDict without;
  // Copies the record without the two optional keys. Their absence must give empty fields and not
  // an error.
  for (const auto& [key, value] : minimal.entries())
    if (key != "UDID" && key != "EscrowBag") without.set(key, value);
  auto lean = parse_pairing_record(xml_bytes(without));
  ASSERT_TRUE(lean);
  EXPECT_FALSE(lean->udid);
  EXPECT_FALSE(lean->escrow_bag);

  // The same dictionary in binary form has to give the same fields as the XML one.
  auto binary = parse_pairing_record(bytes_of(test::write_plist_binary(dict)));
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->device_certificate, record->device_certificate);
  EXPECT_EQ(binary->host_private_key, record->host_private_key);
  EXPECT_EQ(binary->udid, record->udid);
}

TEST(ParsePairingRecord, BrokenRecordsFailWithTheirText) {
  const auto& pki = test_pki();
  const std::string parse_failed = "failed to parse raw pairing file from bytes";
  const std::string convert_failed = "failed to convert raw pairing file into pairing file";
  // Builds a record that differs in one key: the key is left out of the copy and then added with
  // the new value, or stays missing when there is none.
  auto changed = [&](const char* key, std::optional<PlistValue> value) {
    PlistDict base = pairing_record_dict(pki, pki.host.key_pem_pkcs8()), out;
    for (const auto& [k, v] : base.entries())
      if (k != key) out.set(k, v);
    if (value) out.set(key, *value);
    return xml_bytes(out);
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  // The split between the two texts shows where reading stops. UDID may be absent, but with a
  // wrong type it still fails the first stage. A public key alone, a cut end marker and the *
  // inside the base64 pass that stage and fail when the certificates are converted.
  const Case cases[] = {
      {"no WiFiMACAddress", changed("WiFiMACAddress", std::nullopt), parse_failed},
      {"HostID of the wrong type", changed("HostID", PlistValue(5)), parse_failed},
      {"UDID of the wrong type", changed("UDID", PlistValue(bytes_of("x"))), parse_failed},
      {"not a property list", bytes_of("hello"), parse_failed},
      {"a property list that is no dictionary", bytes_of(*write_plist_xml(PlistValue("x"))), parse_failed},
      {"only a public key section",
       changed("RootCertificate", PlistValue(bytes_of(pki.root.public_key_pem()))), convert_failed},
      {"section without its end line",
       changed("HostCertificate", PlistValue(bytes_of("-----BEGIN CERTIFICATE-----\nQUJD\n-----END"))), convert_failed},
      {"bad base64", changed("HostCertificate", PlistValue(bytes_of(
                                                    "-----BEGIN CERTIFICATE-----\nQU*D\n-----END CERTIFICATE-----"))),
       convert_failed},
  };
  for (const auto& c : cases) {
    auto record = parse_pairing_record(c.bytes);
    ASSERT_FALSE(record) << c.name;
    EXPECT_EQ(record.error().kind(), DeviceErrorKind::UnexpectedResponse) << c.name;
    EXPECT_EQ(record.error().detail(), c.text) << c.name;
  }
  std::string twice = *write_plist_xml(pairing_record_dict(pki, pki.host.key_pem_pkcs8()));
  // Puts a second HostID in front of the existing one. The search text includes the tab the XML
  // writer uses for indentation, so a change of that layout would make insert throw. A duplicate
  // key is refused, so neither of the two values is silently chosen.
  twice.insert(twice.find("\t<key>HostID"), "\t<key>HostID</key>\n\t<string>again</string>\n");
  EXPECT_EQ(parse_pairing_record(bytes_of(twice)).error().detail(), parse_failed);
}

TEST(MuxReadPairRecord, RequestAndReplies) {
  test::FakePhone phone;
  auto connection = mux_connect_to(phone.address(), 0);
  ASSERT_TRUE(connection);
  auto record = mux_read_pair_record(*connection, test::FakePhone::kUdid);
  ASSERT_TRUE(record) << device_error_text(record.error());
  EXPECT_EQ(record->device_certificate, test_pki().device.certificate_der());
  // The request names the phone by its UDID in PairRecordID and carries the tag 0 of the
  // connection.
  EXPECT_EQ(phone.mux().requests().at(0).bytes,
            test::FakeMultiplexer::frame(
                test::expected_dict_document(test::expected_string_entry("MessageType", "ReadPairRecord") +
                                             test::expected_string_entry("PairRecordID", "00008030-001A2B3C4D5E802E")),
                0));

  // A phone that never trusted this computer: the multiplexer answers with a result number only.
  auto again = mux_connect_to(phone.address(), 0);
  auto missing = mux_read_pair_record(*again, "OTHER");
  ASSERT_FALSE(missing);
  EXPECT_EQ(device_error_text(missing.error()),
            "unexpected response from device: missing PairRecordData in pair record response");

  PlistDict wrong_type;
  wrong_type.set("PairRecordData", "text, not data");
  // The reply is stored under the id "TEXT", the same one requested below. Data of the wrong type
  // is reported exactly like missing data.
  phone.mux().set_pair_record_reply("TEXT", *write_plist_xml(wrong_type));
  auto third = mux_connect_to(phone.address(), 0);
  EXPECT_EQ(mux_read_pair_record(*third, "TEXT").error().detail(), "missing PairRecordData in pair record response");
}

}  // namespace
}  // namespace qv
