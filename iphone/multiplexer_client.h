#pragma once
// Client of the mobile-device multiplexer: packets, ListDevices and Connect.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "iphone/byte_stream.h"
#include "iphone/device_result.h"
#include "iphone/plist_value.h"

namespace qv {

struct MuxUnixSocket {
  std::string path;
};
struct MuxTcpSocket {
  std::string ip;  // numeric IPv4 or IPv6 address
  std::uint16_t port = 0;
};
using MuxAddress = std::variant<MuxUnixSocket, MuxTcpSocket>;

struct MuxConnection {
  std::unique_ptr<ByteStream> stream;
  std::uint32_t tag = 0;
};

struct MuxPacket {
  std::uint32_t size = 16;
  std::uint32_t version = 1;
  std::uint32_t message = 8;
  std::uint32_t tag = 0;
  std::string body;
};

struct MuxConnectionUsb {};
struct MuxConnectionNetwork {
  // 4 bytes for IPv4, 16 for IPv6, in network order.
  std::vector<std::uint8_t> address;
};
struct MuxConnectionUnknown {
  std::string text;
};
using MuxConnectionType = std::variant<MuxConnectionUsb, MuxConnectionNetwork, MuxConnectionUnknown>;

struct MuxDevice {
  std::string udid;
  MuxConnectionType connection;
  std::uint32_t device_id = 0;
};

// Largest reply body taken from the multiplexer; its replies are a few kilobytes.
inline constexpr std::uint32_t kMuxMaxReplySize = 4u << 20;

// The multiplexer's socket: qv::usbmuxd_socket_path() ("/var/run/usbmuxd" on a Mac).
MuxAddress default_mux_address();
DeviceResult<MuxConnection> mux_connect_to(const MuxAddress& address, std::uint32_t tag);
DeviceResult<MuxConnection> mux_connect();

DeviceResult<MuxPacket> mux_packet_new(const PlistDict& dict, std::uint32_t tag);
std::string mux_packet_bytes(const MuxPacket& packet);

DeviceStatus mux_send_dict(MuxConnection& connection, const PlistDict& dict);
DeviceResult<PlistDict> mux_read_dict(MuxConnection& connection);

DeviceResult<std::vector<MuxDevice>> mux_list_devices(MuxConnection& connection);
DeviceResult<MuxDevice> parse_mux_device(const PlistDict& properties, std::uint32_t device_id);

// Consumes the connection; on success its stream carries the bytes of that port on the phone.
DeviceResult<std::unique_ptr<ByteStream>> mux_connect_device(MuxConnection connection, std::uint32_t device_id,
                                                             std::uint16_t port);

// "192.168.1.5" or the compressed IPv6 form.
std::string mux_network_address_text(const MuxConnectionNetwork& network);

}  // namespace qv
