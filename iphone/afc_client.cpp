/*
 * Opens the phone's file service and exchanges framed packets with it. Connecting goes through a
 * lockdown session, which starts the service and names the port to connect to. After that, each
 * query sends one numbered request, reads one packet as its answer and decodes the NUL-separated
 * texts in the payload. Errors are passed up as results, and a packet with impossible lengths
 * drops the stream, so later calls on that client report that there is no connection.
 */
#include "iphone/afc_client.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "iphone/lockdown_client.h"
#include "iphone/tls_session.h"

namespace qv {

namespace {

constexpr char kMagic[] = "CFA6LPAA";
constexpr std::size_t kWritePiece = 65536;

void put_le64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Starts at the highest byte, so each shift makes room for the next lower one; this reverses
// put_le64 whatever the host's byte order.
std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The non-empty NUL-separated pieces of a payload, until `visit` returns false.
void for_each_payload_piece(const Bytes& payload, const std::function<bool(std::string_view)>& visit) {
  std::string_view all = text_of(payload);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string_view::npos) end = all.size();
    if (end > start && !visit(all.substr(start, end - start))) return;
    // Steps past the NUL. For "a", NUL, NUL, "b" the starts are 0, 2 and 3; the last piece ends at
    // the size, 4, so start becomes 5 and the loop ends.
    start = end + 1;
  }
}

// The NUL-separated texts of a payload; empty pieces are dropped, bad UTF-8 replaced.
std::vector<std::string> payload_texts(const Bytes& payload) {
  std::vector<std::string> texts;
  for_each_payload_piece(payload, [&](std::string_view piece) {
    texts.push_back(utf8_lossy(piece));
    return true;
  });
  return texts;
}

// Takes decimal digits with an optional leading plus. Empty text, other characters and overflow
// give false and leave `out` untouched.
bool parse_u64(const std::string& text, std::uint64_t* out) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps. With v at 1844674407370955161, a next digit of 5
    // just reaches UINT64_MAX, while 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

AfcPacket request(AfcClient& client, std::uint64_t operation, Bytes header_payload) {
  AfcPacket packet;
  packet.operation = operation;
  // Requests carry header payload only, so both lengths are equal: 5 bytes of it give 45 for each.
  packet.this_length = kAfcHeaderSize + header_payload.size();
  packet.entire_length = packet.this_length;
  packet.header_payload = std::move(header_payload);
  packet.packet_number = client.packet_counter;
  // The number is used up even if sending fails later.
  client.packet_counter += 1;
  return packet;
}

// The next packet on the stream is taken as the answer, so a client must finish one request before
// it starts another.
DeviceResult<AfcPacket> request_answer(AfcClient& client, std::uint64_t operation, Bytes header_payload) {
  AfcPacket packet = request(client, operation, std::move(header_payload));
  if (DeviceStatus sent = afc_exchange(client, packet); !sent) return sent.take_error();
  return afc_read_packet(client);
}

}  // namespace

// The order matters: the session must be open before the service is asked for, and the port is
// known only from that reply. The lockdown client ends with this function; the returned client
// holds only the service connection.
DeviceResult<AfcClient> afc_connect(const DeviceLink& link) {
  DeviceResult<LockdownClient> lockdown = lockdown_connect(link);
  if (!lockdown) return lockdown.take_error();
  DeviceResult<PairingRecord> pairing = link.pairing_record();
  if (!pairing) return pairing.take_error();
  if (DeviceStatus session = lockdown_start_session(lockdown.value(), pairing.value()); !session)
    return session.take_error();
  std::optional<std::string> udid;
  // The identifier is optional: if the query fails or the value is not text, connecting goes on
  // without it.
  if (auto value = lockdown_get_value(lockdown.value(), std::string("UniqueDeviceID"), std::nullopt)) {
    if (const auto* text = value->get_if<std::string>()) udid = *text;
  }
  DeviceResult<ServiceEndpoint> endpoint = lockdown_start_service(lockdown.value(), "com.apple.afc");
  if (!endpoint) return endpoint.take_error();
  DeviceResult<DeviceConnection> service = link.connect(endpoint->port);
  if (!service) return service.take_error();
  // The service connection is separate from the lockdown one, so it gets its own TLS handshake,
  // which must come before the first packet.
  if (endpoint->use_tls) {
    DeviceResult<PairingRecord> again = link.pairing_record();
    if (!again) return again.take_error();
    if (DeviceStatus tls = start_tls_session(service.value(), again.value()); !tls) return tls.take_error();
  }
  service->udid = std::move(udid);
  return AfcClient{std::move(service).value(), 0};
}

Bytes afc_packet_bytes(const AfcPacket& packet) {
  Bytes out;
  out.reserve(kAfcHeaderSize + packet.header_payload.size() + packet.payload.size());
  // Copies eight bytes, leaving out the literal's closing NUL.
  out.insert(out.end(), kMagic, kMagic + 8);
  put_le64(out, packet.entire_length);
  put_le64(out, packet.this_length);
  put_le64(out, packet.packet_number);
  put_le64(out, packet.operation);
  out.insert(out.end(), packet.header_payload.begin(), packet.header_payload.end());
  out.insert(out.end(), packet.payload.begin(), packet.payload.end());
  return out;
}

DeviceStatus afc_exchange(AfcClient& client, const AfcPacket& packet) {
  Bytes bytes = afc_packet_bytes(packet);
  ByteStream* stream = client.connection.stream.get();
  if (stream == nullptr) return DeviceError::of(DeviceErrorKind::NoEstablishedConnection);
  // Large packets go out in pieces: 150000 bytes become 65536, 65536 and 18928.
  for (std::size_t at = 0; at < bytes.size(); at += kWritePiece) {
    std::size_t piece = std::min(kWritePiece, bytes.size() - at);
    if (auto error = write_all(*stream, bytes.data() + at, piece)) return DeviceError::socket(std::move(*error));
  }
  if (auto error = stream->flush()) return DeviceError::socket(std::move(*error));
  return {};
}

DeviceResult<Bytes> read_exact_bytes(DeviceConnection& connection, std::uint64_t n) {
  if (!connection.stream) return DeviceError::of(DeviceErrorKind::NoEstablishedConnection);
  // The whole buffer is allocated before anything is read, so callers must bound n first, as
  // afc_read_packet does with its length checks.
  Bytes buffer(n);
  if (auto error = read_exact(*connection.stream, buffer.data(), buffer.size()))
    return DeviceError::socket(std::move(*error));
  return buffer;
}

DeviceResult<AfcPacket> afc_read_packet(AfcClient& client) {
  DeviceResult<Bytes> header = read_exact_bytes(client.connection, kAfcHeaderSize);
  if (!header) return header.take_error();
  const std::uint8_t* h = header->data();
  AfcPacket packet;
  packet.entire_length = le64(h + 8);
  packet.this_length = le64(h + 16);
  packet.packet_number = le64(h + 24);
  packet.operation = le64(h + 32);
  // The operation is checked before the magic, so a header with both wrong reports 34, not 35.
  if (packet.operation < 1 || packet.operation > 30) return DeviceError::afc(34);
  if (std::memcmp(h, kMagic, 8) != 0) return DeviceError::afc(35);
  // Lengths that do not add up, or that ask for more than any answer needs, are not trusted: the
  // connection is given up, since its remaining bytes can no longer be framed.
  bool sane = packet.this_length >= kAfcHeaderSize && packet.entire_length >= packet.this_length &&
              packet.entire_length - kAfcHeaderSize <= kAfcMaxPacketSize;
  if (!sane) {
    client.connection.stream.reset();
    return DeviceError::unexpected("AFC packet lengths are invalid");
  }
  // The length checks above keep this subtraction and the next from wrapping. With this_length 48
  // and entire_length 100, 8 bytes of header payload are followed by 52 of payload.
  DeviceResult<Bytes> header_payload = read_exact_bytes(client.connection, packet.this_length - kAfcHeaderSize);
  if (!header_payload) return header_payload.take_error();
  packet.header_payload = std::move(header_payload).value();
  if (packet.entire_length != packet.this_length) {
    DeviceResult<Bytes> payload = read_exact_bytes(client.connection, packet.entire_length - packet.this_length);
    if (!payload) return payload.take_error();
    packet.payload = std::move(payload).value();
  }
  // A status packet holds its code in the first 8 bytes of header payload. Zero means success and
  // the packet is returned; other codes become the error.
  if (packet.operation == kAfcStatus) {
    if (packet.header_payload.size() < 8)
      return DeviceError::unexpected("AFC error status response too short for error code");
    std::uint64_t code = le64(packet.header_payload.data());
    if (code != 0) return DeviceError::afc(code);
  }
  return packet;
}

// The views point into the stored payload, so they must not outlive the listing.
void AfcListing::for_each_name(const std::function<bool(std::string_view)>& visit) const {
  for_each_payload_piece(payload_, visit);
}

DeviceResult<AfcListing> afc_read_dir(AfcClient& client, const std::string& path) {
  DeviceResult<AfcPacket> answer = request_answer(client, kAfcReadDirectory, bytes_of(path));
  if (!answer) return answer.take_error();
  return AfcListing(std::move(answer->payload));
}

DeviceResult<std::vector<std::string>> afc_list_dir(AfcClient& client, const std::string& path) {
  DeviceResult<AfcListing> listing = afc_read_dir(client, path);
  if (!listing) return listing.take_error();
  std::vector<std::string> names;
  listing->for_each_name([&](std::string_view name) {
    names.push_back(utf8_lossy(name));
    return true;
  });
  return names;
}

DeviceResult<AfcDeviceInfo> afc_device_info(AfcClient& client) {
  DeviceResult<AfcPacket> answer = request_answer(client, kAfcDeviceInfo, {});
  if (!answer) return answer.take_error();
  std::vector<std::string> texts = payload_texts(answer->payload);
  std::vector<std::pair<std::string, std::string>> pairs;
  // Texts alternate key and value. A last key without a value is dropped: five texts give two
  // pairs.
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) pairs.emplace_back(texts[i], texts[i + 1]);
  auto lookup = [&](std::string_view key) -> const std::string* {
    const std::string* found = nullptr;  // a key given twice keeps the later value
    for (const auto& [k, v] : pairs)
      if (k == key) found = &v;
    return found;
  };
  AfcDeviceInfo info;
  const std::string* model = lookup("Model");
  if (model == nullptr) return DeviceError::afc(36);
  info.model = *model;
  std::pair<const char*, std::uint64_t*> numbers[] = {
      {"FSTotalBytes", &info.total_bytes}, {"FSFreeBytes", &info.free_bytes}, {"FSBlockSize", &info.block_size}};
  // Each number is written straight into `info` through its pointer. One missing or malformed
  // value fails the whole call, so a partly filled result is never returned.
  for (auto& [key, target] : numbers) {
    const std::string* text = lookup(key);
    if (text == nullptr || !parse_u64(*text, target)) return DeviceError::afc(36);
  }
  return info;
}

}  // namespace qv
