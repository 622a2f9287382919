#pragma once
// Client of the phone's file service ("com.apple.afc"): read directory and device info.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
// A folder listing as the phone sent it. Its names are read out of the reply one at a time, so a
// phone that names millions of entries costs no more memory than its reply.
class AfcListing {
 public:
  explicit AfcListing(Bytes payload) : payload_(std::move(payload)) {}
  // Each non-empty name as the phone sent its bytes, in order, until `visit` returns false.
  void for_each_name(const std::function<bool(std::string_view)>& visit) const;

 private:
  Bytes payload_;
};

DeviceResult<AfcListing> afc_read_dir(AfcClient& client, const std::string& path);
// The names of a listing, bad UTF-8 replaced.
DeviceResult<std::vector<std::string>> afc_list_dir(AfcClient& client, const std::string& path);
DeviceResult<AfcDeviceInfo> afc_device_info(AfcClient& client);

// The packet's bytes as they go on the wire.
Bytes afc_packet_bytes(const AfcPacket& packet);

}  // namespace qv
