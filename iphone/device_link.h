#pragma once
// One phone that the multiplexer reports: connections to its service ports and its pairing record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "iphone/byte_stream.h"
#include "iphone/device_result.h"
#include "iphone/multiplexer_client.h"
#include "iphone/pairing_record.h"

namespace qv {

// An open connection to one service port of a phone. Without a stream (a failed TLS set-up) every
// send and receive on it fails with NoEstablishedConnection.
struct DeviceConnection {
  std::string label;
  std::optional<std::string> udid;
  std::unique_ptr<ByteStream> stream;
};

DeviceConnection device_connection_new(std::unique_ptr<ByteStream> stream, std::string label);

class DeviceLink {
 public:
  virtual ~DeviceLink() = default;
  virtual std::string debug_text() const = 0;
  virtual DeviceResult<DeviceConnection> connect(std::uint16_t port) const = 0;
  virtual std::string label() const = 0;
  virtual DeviceResult<PairingRecord> pairing_record() const = 0;
};

// Reaches the phone through the multiplexer; every operation opens a multiplexer connection of its own.
class UsbmuxdProvider : public DeviceLink {
 public:
  UsbmuxdProvider(MuxAddress addr, std::uint32_t tag, std::string udid, std::uint32_t device_id, std::string label);

  std::string debug_text() const override;
  DeviceResult<DeviceConnection> connect(std::uint16_t port) const override;
  std::string label() const override { return label_; }
  DeviceResult<PairingRecord> pairing_record() const override;

 private:
  const MuxAddress addr_;
  const std::uint32_t tag_;
  const std::string udid_;
  const std::uint32_t device_id_;
  const std::string label_;
};

std::unique_ptr<UsbmuxdProvider> device_link_for(const MuxDevice& device, const MuxAddress& address,
                                                 const std::string& label);

}  // namespace qv
