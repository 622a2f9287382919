/*
 * Speaks the lockdown protocol over a phone connection: a request dictionary becomes XML behind a
 * four-byte length, and the reply is read the same way and checked for an error entry. The request
 * functions share one send and one receive path, so a refusal by the phone arrives as a
 * DeviceError like a socket failure does. The client owns the stream; start a session first where
 * later requests need TLS, since that step hands the connection to the TLS set-up.
 */
#include "iphone/lockdown_client.h"

#include "common/text.h"
#include "iphone/plist_reader.h"
#include "iphone/plist_xml_writer.h"
#include "iphone/tls_session.h"

namespace qv {

namespace {

// Turns the reply's "Error" entry into a DeviceError. A known word gets its own kind; an unknown
// one keeps its text, joined with ErrorDescription if present, as in "Foo (bar)".
DeviceError error_from_reply(const PlistValue& error, const PlistDict& reply) {
  std::string text;
  if (const auto* word = error.get_if<std::string>()) {
    text = *word;
  } else if (const auto* number = error.get_if<std::int64_t>()) {
    const std::string* described = reply.find_string("ErrorString");
    // A numeric error prefers the phone's own wording; without it the digits are the text, so -5
    // is reported as unknown error "-5".
    text = described != nullptr ? *described : std::to_string(*number);
  } else {
    return DeviceError::unexpected("error value is not a string or integer");
  }
  if (std::optional<DeviceError> known = device_error_from_text(text, reply)) return std::move(*known);
  if (const std::string* description = reply.find_string("ErrorDescription"))
    return DeviceError::unknown_error_type(text + " (" + *description + ")");
  return DeviceError::unknown_error_type(text);
}

PlistDict request_with_label(const LockdownClient& client, const char* request) {
  PlistDict dict;
  dict.set("Label", client.connection.label);
  dict.set("Request", request);
  return dict;
}

// Strictly one request, then one reply. Replies are not matched to requests by any id, so two
// exchanges on the same client must not overlap.
DeviceResult<PlistDict> exchange(LockdownClient& client, const PlistDict& request) {
  if (DeviceStatus sent = lockdown_send(client, request); !sent) return sent.take_error();
  return lockdown_receive(client);
}

}  // namespace

DeviceResult<LockdownClient> lockdown_connect(const DeviceLink& link) {
  DeviceResult<DeviceConnection> connection = link.connect(kLockdownPort);
  if (!connection) return connection.take_error();
  return LockdownClient{std::move(connection).value(), std::nullopt};
}

DeviceStatus lockdown_send(LockdownClient& client, const PlistDict& request) {
  ByteStream* stream = client.connection.stream.get();
  if (stream == nullptr) return DeviceError::of(DeviceErrorKind::NoEstablishedConnection);
  std::string why;
  std::optional<std::string> text = write_plist_xml(request, &why);
  if (!text) return DeviceError::property_list(why);
  // Checked before anything is written, so a refused request leaves the connection usable for the
  // next one.
  if (!is_valid_utf8(*text)) return DeviceError::utf8_conversion("request is not valid UTF-8");
  auto n = static_cast<std::uint32_t>(text->size());
  // The length goes out with its highest byte first: a text of 300 bytes is announced as 00 00 01
  // 2C.
  std::uint8_t length[4] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  // A later step runs only if the earlier ones succeeded; after a failed write the body must not
  // follow a broken length.
  std::optional<IoError> error = write_all(*stream, length, sizeof length);
  if (!error) error = write_all(*stream, reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  if (!error) error = stream->flush();
  if (error) return DeviceError::socket(std::move(*error));
  return {};
}

DeviceResult<PlistDict> lockdown_receive(LockdownClient& client) {
  ByteStream* stream = client.connection.stream.get();
  if (stream == nullptr) return DeviceError::of(DeviceErrorKind::NoEstablishedConnection);
  std::uint8_t length[4];
  if (auto error = read_exact(*stream, length, sizeof length)) return DeviceError::socket(std::move(*error));
  std::uint32_t n = (std::uint32_t{length[0]} << 24) | (std::uint32_t{length[1]} << 16) |
                    (std::uint32_t{length[2]} << 8) | length[3];
  // Tested before the buffer is allocated, so the length sent by the phone cannot demand up to 4
  // GB. Exactly 16 MiB is still accepted.
  if (n > kLockdownMaxFrameSize) {
    // The unread body would be taken for the next frame: the connection cannot be used any more.
    client.connection.stream.reset();
    return DeviceError::property_list("reply frame larger than allowed");
  }
  Bytes body(n);
  if (auto error = read_exact(*stream, body.data(), body.size())) return DeviceError::socket(std::move(*error));
  PlistReadResult parsed = read_plist(body);
  if (!parsed.value) return DeviceError::property_list(parsed.error);
  auto* dict = parsed.value->get_if<PlistDict>();
  if (dict == nullptr) return DeviceError::property_list("reply is not a dictionary");
  // Handled here for all requests: a caller that receives a dictionary knows it has no "Error"
  // entry.
  if (const PlistValue* error = dict->find("Error")) return error_from_reply(*error, *dict);
  return std::move(*dict);
}

DeviceResult<PlistValue> lockdown_get_value(LockdownClient& client, const std::optional<std::string>& key,
                                            const std::optional<std::string>& domain) {
  PlistDict request = request_with_label(client, "GetValue");
  // Key and domain are left out of the request when not given, rather than sent as empty strings.
  if (key) request.set("Key", *key);
  if (domain) request.set("Domain", *domain);
  DeviceResult<PlistDict> reply = exchange(client, request);
  if (!reply) return reply.take_error();
  const PlistValue* value = reply->find("Value");
  if (value == nullptr) return DeviceError::unexpected("missing Value in GetValue response");
  // Copies the value, because the reply that owns it dies with this function.
  return *value;
}

DeviceStatus lockdown_start_session(LockdownClient& client, const PairingRecord& pairing) {
  if (!client.connection.stream) return DeviceError::of(DeviceErrorKind::NoEstablishedConnection);
  // The phone expects a question before the session; its answer does not matter.
  (void)lockdown_get_value(client, std::string("ProductVersion"), std::nullopt);

  PlistDict request = request_with_label(client, "StartSession");
  request.set("HostID", pairing.host_id);
  request.set("SystemBUID", pairing.system_buid);
  // If the question above lost the stream, for instance through an oversized reply, this exchange
  // reports NoEstablishedConnection. That is why its result can be dropped.
  DeviceResult<PlistDict> reply = exchange(client, request);
  if (!reply) return reply.take_error();
  // A missing flag and a false one are both failures: the session is not continued without TLS.
  const bool* ssl = reply->find_bool("EnableSessionSSL");
  if (ssl == nullptr) return DeviceError::unexpected("missing EnableSessionSSL in StartSession response");
  if (!*ssl) return DeviceError::unexpected("EnableSessionSSL is false in StartSession response");
  const std::string* session = reply->find_string("SessionID");
  // A missing SessionID is tolerated and clears an id left from an earlier session.
  client.session_id = session != nullptr ? std::optional<std::string>(*session) : std::nullopt;
  // Comes last because the StartSession reply still has to be read from the stream as it was
  // before TLS.
  return start_tls_session(client.connection, pairing);
}

DeviceResult<ServiceEndpoint> lockdown_start_service(LockdownClient& client, const std::string& service) {
  PlistDict request;
  request.set("Request", "StartService");
  request.set("Service", service);
  DeviceResult<PlistDict> reply = exchange(client, request);
  if (!reply) return reply.take_error();
  // A missing flag counts as false, unlike in StartSession; the caller learns from use_tls whether
  // the service port needs TLS.
  const bool* ssl = reply->find_bool("EnableServiceSSL");
  const std::int64_t* port = reply->find_integer("Port");
  if (port == nullptr) return DeviceError::unexpected("missing Port in StartService response");
  if (*port < 0) return DeviceError::unexpected("Port is not an unsigned integer in StartService response");
  // Cut to 16 bits, a larger number could name another service (70000 would be 4464).
  if (*port > 0xFFFF) return DeviceError::unexpected("Port is above 65535 in StartService response");
  return ServiceEndpoint{static_cast<std::uint16_t>(*port), ssl != nullptr && *ssl};
}

}  // namespace qv
