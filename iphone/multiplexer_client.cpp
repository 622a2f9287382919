/*
 * Talks to the usbmuxd multiplexer: it opens a socket, sends property lists in packets with a
 * binary header, and reads the replies. Listing devices checks the reply and turns its entries
 * into device values, whose ids are then used to connect to a port. A successful Connect ends the
 * packet protocol on that stream, which from then on belongs to the phone's service. Requests and
 * replies alternate on a connection, and its stream must be present when a packet is sent or read.
 */
#include "iphone/multiplexer_client.h"

#include <cstdio>

#include <arpa/inet.h>

#include "common/platform_roots.h"
#include "iphone/plist_reader.h"
#include "iphone/plist_xml_writer.h"
#include "iphone/socket_stream.h"

namespace qv {

namespace {

// Four 32-bit fields: size, version, message and tag. mux_packet_bytes writes them in this order,
// and the reader expects the size first.
constexpr std::size_t kHeaderSize = 16;

// Lowest byte first whatever the host's byte order: 300 becomes 2C 01 00 00.
void put_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t le32(const std::uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::string hex2(std::uint8_t b) {
  // Two digits and the terminating zero.
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", b);
  return buf;
}

// Extracts the raw address from a socket address structure. The family is read from the first
// byte, or from the second when the first is 16 or 28. Thus 10 02 (hex) leads to the four bytes
// from offset 4, and 1c 1e to the sixteen bytes from offset 8.
DeviceResult<MuxConnectionType> network_connection(const Bytes* address) {
  if (address == nullptr) return DeviceError::unexpected("network device missing NetworkAddress field");
  const Bytes& a = *address;
  if (a.size() < 8) return DeviceError::unexpected("network address too short, expected at least 8 bytes");
  std::uint8_t b0 = a[0], b1 = a[1];
  if (b0 == 2 || (b0 == 16 && b1 == 2)) {
    // The length is tested again per family, because the 8 bytes required so far do not cover the
    // full structure.
    if (a.size() < 16) return DeviceError::unexpected("IPv4 network address too short, expected 16 bytes");
    return MuxConnectionType{MuxConnectionNetwork{{a.begin() + 4, a.begin() + 8}}};
  }
  if (b0 == 30 || (b0 == 28 && b1 == 30)) {
    if (a.size() < 28) return DeviceError::unexpected("IPv6 network address too short, expected 28 bytes");
    return MuxConnectionType{MuxConnectionNetwork{{a.begin() + 8, a.begin() + 24}}};
  }
  // An unknown family is no error: the device is kept with a label made of the byte that was taken
  // as family, so 10 05 gives "Network 05" and 07 gives "Network 07".
  if (b0 == 16 || b0 == 28) return MuxConnectionType{MuxConnectionUnknown{"Network " + hex2(b1)}};
  return MuxConnectionType{MuxConnectionUnknown{"Network " + hex2(b0)}};
}

}  // namespace

MuxAddress default_mux_address() { return MuxUnixSocket{usbmuxd_socket_path().string()}; }

DeviceResult<MuxConnection> mux_connect_to(const MuxAddress& address, std::uint32_t tag) {
  StreamOrError stream = std::visit(
      [](const auto& a) -> StreamOrError {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, MuxUnixSocket>)
          return connect_unix_socket(a.path);
        else
          return connect_tcp_socket(a.ip, a.port);
      },
      address);
  if (auto* error = std::get_if<IoError>(&stream)) return DeviceError::socket(std::move(*error));
  return MuxConnection{std::get<std::unique_ptr<ByteStream>>(std::move(stream)), tag};
}

// Uses tag 0; callers that want their own tag go through mux_connect_to.
DeviceResult<MuxConnection> mux_connect() { return mux_connect_to(default_mux_address(), 0); }

DeviceResult<MuxPacket> mux_packet_new(const PlistDict& dict, std::uint32_t tag) {
  std::string why;
  std::optional<std::string> body = write_plist_xml(dict, &why);
  if (!body) return DeviceError::property_list(why);
  MuxPacket packet;
  // The size counts the header too: a body of 100 bytes gives 116. Version and message keep the
  // defaults of MuxPacket.
  packet.size = static_cast<std::uint32_t>(kHeaderSize + body->size());
  packet.tag = tag;
  packet.body = std::move(*body);
  return packet;
}

std::string mux_packet_bytes(const MuxPacket& packet) {
  std::string out;
  out.reserve(kHeaderSize + packet.body.size());
  put_le32(out, packet.size);
  put_le32(out, packet.version);
  put_le32(out, packet.message);
  put_le32(out, packet.tag);
  out += packet.body;
  return out;
}

DeviceStatus mux_send_dict(MuxConnection& connection, const PlistDict& dict) {
  DeviceResult<MuxPacket> packet = mux_packet_new(dict, connection.tag);
  if (!packet) return packet.take_error();
  // Header and body are joined into one buffer and handed over by a single write_all call.
  std::string bytes = mux_packet_bytes(*packet);
  if (auto error = write_all(*connection.stream, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
    return DeviceError::socket(std::move(*error));
  return {};
}

DeviceResult<PlistDict> mux_read_dict(MuxConnection& connection) {
  // The full header is consumed so that the body starts at the right byte, though just the size
  // field is used.
  std::uint8_t header[kHeaderSize];
  if (auto error = read_exact(*connection.stream, header, sizeof header)) return DeviceError::socket(std::move(*error));
  std::uint32_t size = le32(header);
  // A size below the header's own would wrap around; a huge one would have us wait for gigabytes.
  if (size < kHeaderSize) return DeviceError::property_list("reply size below the header size");
  // The subtraction cannot wrap, thanks to the check before it. A size of exactly 16 passes and
  // gives an empty body.
  if (size - kHeaderSize > kMuxMaxReplySize) return DeviceError::property_list("reply larger than allowed");
  Bytes body(size - kHeaderSize);
  if (auto error = read_exact(*connection.stream, body.data(), body.size()))
    return DeviceError::socket(std::move(*error));
  PlistReadResult parsed = read_plist(body);
  if (!parsed.value) return DeviceError::property_list(parsed.error);
  auto* dict = parsed.value->get_if<PlistDict>();
  if (dict == nullptr) return DeviceError::property_list("reply is not a dictionary");
  return std::move(*dict);
}

// Works in two passes. A malformed entry in the first fails the whole call, while a device that
// cannot be interpreted in the second is merely left out.
DeviceResult<std::vector<MuxDevice>> mux_list_devices(MuxConnection& connection) {
  PlistDict request;
  request.set("MessageType", "ListDevices");
  request.set("ClientVersionString", "tethra-rs");
  request.set("kLibUSBMuxVersion", 3);
  if (DeviceStatus sent = mux_send_dict(connection, request); !sent) return sent.take_error();
  DeviceResult<PlistDict> reply = mux_read_dict(connection);
  if (!reply) return reply.take_error();

  const PlistArray* list = reply->find_array("DeviceList");
  if (list == nullptr) return DeviceError::property_list("DeviceList missing or not an array");
  // The whole reply's shape is checked first: one bad element fails the request.
  struct Entry {
    // Points into the reply, which must outlive the entries; it does, as both are locals and the
    // reply is neither moved nor changed.
    const PlistDict* properties;
    std::uint32_t device_id;
  };
  std::vector<Entry> entries;
  for (const PlistValue& item : *list) {
    const auto* element = item.get_if<PlistDict>();
    if (element == nullptr) return DeviceError::property_list("device entry is not a dictionary");
    const std::int64_t* id = element->find_integer("DeviceID");
    // Guards the cast to 32 bits below: without the upper bound, 4294967297 would become device 1.
    if (id == nullptr || *id < 0 || *id > 0xFFFFFFFFll) return DeviceError::property_list("bad DeviceID");
    const PlistDict* properties = element->find_dict("Properties");
    if (properties == nullptr) return DeviceError::property_list("Properties missing or not a dictionary");
    if (properties->find_string("ConnectionType") == nullptr || properties->find_string("SerialNumber") == nullptr)
      return DeviceError::property_list("ConnectionType or SerialNumber missing or not a string");
    const PlistValue* address = properties->find("NetworkAddress");
    // Absence is accepted at this point, since USB devices need no address; a network device
    // without one fails later in parse_mux_device.
    if (address != nullptr && !address->is<Bytes>()) return DeviceError::property_list("NetworkAddress is not data");
    entries.push_back({properties, static_cast<std::uint32_t>(*id)});
  }
  std::vector<MuxDevice> devices;
  for (const Entry& entry : entries) {
    DeviceResult<MuxDevice> device = parse_mux_device(*entry.properties, entry.device_id);
    // Drops, for example, a network device whose address is too short, so that it does not hide
    // the other phones.
    if (device) devices.push_back(std::move(device).value());
  }
  return devices;
}

DeviceResult<MuxDevice> parse_mux_device(const PlistDict& properties, std::uint32_t device_id) {
  const std::string* type = properties.find_string("ConnectionType");
  const std::string* serial = properties.find_string("SerialNumber");
  // Repeats the check made by mux_list_devices, because this function can be called on its own
  // with other properties.
  if (type == nullptr || serial == nullptr)
    return DeviceError::property_list("ConnectionType or SerialNumber missing or not a string");
  MuxDevice device;
  device.udid = *serial;
  device.device_id = device_id;
  if (*type == "USB") {
    device.connection = MuxConnectionUsb{};
  } else if (*type == "Network") {
    DeviceResult<MuxConnectionType> connection = network_connection(properties.find_data("NetworkAddress"));
    if (!connection) return connection.take_error();
    device.connection = std::move(connection).value();
  } else {
    // Other connection types are kept under their own name instead of being rejected.
    device.connection = MuxConnectionUnknown{*type};
  }
  return device;
}

// Takes the connection by value: on success its stream is moved to the caller, on failure it is
// destroyed here. The port has its bytes swapped in the request, so 62078 (0xF27E) is sent as
// 32498 (0x7EF2).
DeviceResult<std::unique_ptr<ByteStream>> mux_connect_device(MuxConnection connection, std::uint32_t device_id,
                                                             std::uint16_t port) {
  PlistDict request;
  request.set("MessageType", "Connect");
  request.set("DeviceID", static_cast<std::int64_t>(device_id));
  // The port goes in network byte order, read back as a little-endian number.
  request.set("PortNumber", static_cast<std::int64_t>(static_cast<std::uint16_t>((port >> 8) | (port << 8))));
  if (DeviceStatus sent = mux_send_dict(connection, request); !sent) return sent.take_error();
  DeviceResult<PlistDict> reply = mux_read_dict(connection);
  if (!reply) return reply.take_error();
  // The reply's Number is the outcome of the request: 0 means connected.
  const std::int64_t* number = reply->find_integer("Number");
  if (number == nullptr) return DeviceError::unexpected("missing Number field in usbmuxd connect response");
  switch (*number) {
    // The reply has been read to its exact end, so the next byte on the stream already comes from
    // the phone's service.
    case 0: return std::move(connection.stream);
    case 1: return DeviceError::multiplexer(MuxErrorKind::BadCommand);
    case 2: return DeviceError::multiplexer(MuxErrorKind::BadDevice);
    case 3: return DeviceError::multiplexer(MuxErrorKind::ConnectionRefused);
    case 6: return DeviceError::multiplexer(MuxErrorKind::BadVersion);
    // Numbers without a MuxErrorKind, such as 4 or 5, end here.
    default: return DeviceError::unexpected("unknown usbmuxd connect error code");
  }
}

std::string mux_network_address_text(const MuxConnectionNetwork& network) {
  // Large enough for both families, and zeroed so that a failed conversion yields an empty text.
  char buf[INET6_ADDRSTRLEN] = {};
  int family = network.address.size() == 4 ? AF_INET : AF_INET6;
  // inet_ntop gets no length and reads 4 or 16 bytes according to the family, so other sizes must
  // be turned away before the call.
  if (network.address.size() != 4 && network.address.size() != 16) return {};
  ::inet_ntop(family, network.address.data(), buf, sizeof buf);
  return buf;
}

}  // namespace qv
