#pragma once
// Client of the phone's file service ("com.apple.afc"): read directory and device info.
#include <cstdint>
#include <string>
#include <vector>

#include "iphone/device_link.h"
#include "iphone/device_result.h"

namespace qv {

inline constexpr std::uint64_t kAfcHeaderSize = 40;
// Largest answer part taken (a listing of many thousand names fits easily).
inline constexpr std::uint64_t kAfcMaxPacketSize = 64ull << 20;

enum AfcOperation : std::uint64_t { kAfcStatus = 1, kAfcReadDirectory = 3, kAfcDeviceInfo = 11 };

struct AfcPacket {
  std::uint64_t entire_length = kAfcHeaderSize;
  std::uint64_t this_length = kAfcHeaderSize;
  std::uint64_t packet_number = 0;
  std::uint64_t operation = 0;
  Bytes header_payload;
  Bytes payload;
};

struct AfcClient {
  DeviceConnection connection;
  std::uint64_t packet_counter = 0;
};

struct AfcDeviceInfo {
  std::string model;
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  std::uint64_t block_size = 0;
};

DeviceResult<AfcClient> afc_connect(const DeviceLink& link);
DeviceStatus afc_exchange(AfcClient& client, const AfcPacket& packet);
DeviceResult<AfcPacket> afc_read_packet(AfcClient& client);
DeviceResult<Bytes> read_exact_bytes(DeviceConnection& connection, std::uint64_t n);
DeviceResult<std::vector<std::string>> afc_list_dir(AfcClient& client, const std::string& path);
DeviceResult<AfcDeviceInfo> afc_device_info(AfcClient& client);

// The packet's bytes as they go on the wire.
Bytes afc_packet_bytes(const AfcPacket& packet);

}  // namespace qv
