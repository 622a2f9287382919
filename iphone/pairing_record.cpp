/*
 * Fetches a phone's pairing record over an open multiplexer connection and turns its property list
 * into a PairingRecord. mux_read_pair_record sends one request, reads one reply and hands the data
 * inside it to parse_pairing_record, which tests the type of each entry it uses before it copies
 * any. Certificates pass through ensure_pem and then first_certificate_der, so PEM, bare base64
 * and raw DER take one path and end as DER, while private keys are copied as stored. A failure at
 * any step returns an error and no partly filled record.
 */
#include "iphone/pairing_record.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/text.h"
#include "iphone/base64.h"
#include "iphone/plist_reader.h"

namespace qv {

namespace {

constexpr const char* kParseFailed = "failed to parse raw pairing file from bytes";
constexpr const char* kConvertFailed = "failed to convert raw pairing file into pairing file";

// Valid UTF-8 made only of base64 letters and Unicode white space.
bool is_base64_text(std::string_view text) {
  std::int32_t i = 0;
  auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past the whole character, so the loop has no step of its own, and gives a
    // negative c for ill-formed UTF-8.
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) return false;
    bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/' || c == '=';
    if (!base64 && !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// The DER bytes of the first CERTIFICATE section of a PEM text.
std::optional<Bytes> first_certificate_der(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN ", kDashes = "-----";
  std::size_t at = 0;
  while ((at = pem.find(kBegin, at)) != std::string_view::npos) {
    std::size_t label_start = at + kBegin.size();
    std::size_t label_end = pem.find(kDashes, label_start);
    if (label_end == std::string_view::npos) return std::nullopt;
    std::string_view label = pem.substr(label_start, label_end - label_start);
    std::size_t body_start = label_end + kDashes.size();
    // The end line repeats the label just found, so a private key section ahead of the certificate
    // is skipped as a whole.
    std::string end_line = "-----END " + std::string(label) + "-----";
    std::size_t body_end = pem.find(end_line, body_start);
    if (body_end == std::string_view::npos) return std::nullopt;
    if (label == "CERTIFICATE") return base64_decode(pem.substr(body_start, body_end - body_start));
    at = body_end + end_line.size();
  }
  return std::nullopt;
}

// Looks up an entry that must be there. A missing key and a value of another type both clear ok,
// and nothing here sets it again, so one flag serves a run of calls and is tested once before the
// pointers are used.
template <class T>
const T* required(const PlistDict& dict, std::string_view key, bool* ok) {
  const PlistValue* value = dict.find(key);
  const T* typed = value != nullptr ? value->get_if<T>() : nullptr;
  if (typed == nullptr) *ok = false;
  return typed;
}

}  // namespace

Bytes ensure_pem(const Bytes& bytes, std::string_view label) {
  std::string_view text = text_of(bytes);
  bool utf8 = is_valid_utf8(text);
  // Both markers may stand anywhere and their label is not compared, so text that is already PEM
  // keeps its own label.
  if (utf8 && text.find("-----BEGIN") != std::string_view::npos && text.find("-----END") != std::string_view::npos)
    return bytes;
  std::string body;
  // Raw DER of usual certificate size starts with the bytes 30 82; 82 cannot follow 30 in UTF-8,
  // so such input goes to the encoder below.
  if (utf8 && is_base64_text(text)) {
    for (char c : text)
      if (c != '\n' && c != '\r' && c != ' ') body += c;
  } else {
    body = base64_encode(bytes);
  }
  std::string pem = "-----BEGIN " + std::string(label) + "-----\n";
  for (std::size_t i = 0; i < body.size(); i += 64) {
    // The break goes before each line but the first, because the end line brings its own: 100
    // characters give lines of 64 and 36.
    if (i > 0) pem += '\n';
    pem.append(body, i, 64);
  }
  pem += "\n-----END " + std::string(label) + "-----";
  return bytes_of(pem);
}

DeviceResult<PairingRecord> parse_pairing_record(const Bytes& bytes) {
  PlistReadResult parsed = read_plist(bytes);
  const PlistDict* dict = parsed.value ? parsed.value->get_if<PlistDict>() : nullptr;
  if (dict == nullptr) return DeviceError::unexpected(kParseFailed);

  bool ok = true;
  const Bytes* device_certificate = required<Bytes>(*dict, "DeviceCertificate", &ok);
  const Bytes* host_private_key = required<Bytes>(*dict, "HostPrivateKey", &ok);
  const Bytes* host_certificate = required<Bytes>(*dict, "HostCertificate", &ok);
  const Bytes* root_private_key = required<Bytes>(*dict, "RootPrivateKey", &ok);
  const Bytes* root_certificate = required<Bytes>(*dict, "RootCertificate", &ok);
  const std::string* system_buid = required<std::string>(*dict, "SystemBUID", &ok);
  const std::string* host_id = required<std::string>(*dict, "HostID", &ok);
  const std::string* wifi = required<std::string>(*dict, "WiFiMACAddress", &ok);
  const PlistValue* escrow = dict->find("EscrowBag");
  const PlistValue* udid = dict->find("UDID");
  // These two entries may be absent, but one that is present with the wrong type fails the whole
  // record.
  if (escrow != nullptr && !escrow->is<Bytes>()) ok = false;
  if (udid != nullptr && !udid->is<std::string>()) ok = false;
  if (!ok) return DeviceError::unexpected(kParseFailed);

  PairingRecord record;
  const Bytes* certificates[] = {device_certificate, host_certificate, root_certificate};
  Bytes* targets[] = {&record.device_certificate, &record.host_certificate, &record.root_certificate};
  // The two arrays are matched by index, so their order must stay the same.
  for (int i = 0; i < 3; ++i) {
    Bytes pem = ensure_pem(*certificates[i], "CERTIFICATE");
    std::optional<Bytes> der = first_certificate_der(text_of(pem));
    if (!der) return DeviceError::unexpected(kConvertFailed);
    *targets[i] = std::move(*der);
  }
  record.host_private_key = *host_private_key;
  record.root_private_key = *root_private_key;
  record.system_buid = *system_buid;
  record.host_id = *host_id;
  if (escrow != nullptr) record.escrow_bag = *escrow->get_if<Bytes>();
  record.wifi_mac_address = *wifi;
  if (udid != nullptr) record.udid = *udid->get_if<std::string>();
  return record;
}

DeviceResult<PairingRecord> mux_read_pair_record(MuxConnection& connection, const std::string& udid) {
  PlistDict request;
  request.set("MessageType", "ReadPairRecord");
  request.set("PairRecordID", udid);
  if (DeviceStatus sent = mux_send_dict(connection, request); !sent) return sent.take_error();
  DeviceResult<PlistDict> reply = mux_read_dict(connection);
  if (!reply) return reply.take_error();
  const Bytes* data = reply->find_data("PairRecordData");
  // Null stands for a missing entry and also for one that is not data.
  if (data == nullptr) return DeviceError::unexpected("missing PairRecordData in pair record response");
  return parse_pairing_record(*data);
}

}  // namespace qv
