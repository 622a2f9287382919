#pragma once
// Client of the phone's lockdown service (port 62078): framed property-list requests, error replies,
// GetValue, StartSession (then TLS) and StartService.
#include <cstdint>
#include <optional>
#include <string>

#include "iphone/device_link.h"
#include "iphone/device_result.h"
#include "iphone/pairing_record.h"
#include "iphone/plist_value.h"

namespace qv {

inline constexpr std::uint16_t kLockdownPort = 62078;
// Largest reply frame taken; lockdown replies are kilobytes.
inline constexpr std::uint32_t kLockdownMaxFrameSize = 16u << 20;

struct LockdownClient {
  DeviceConnection connection;
  std::optional<std::string> session_id;
};

struct ServiceEndpoint {
  std::uint16_t port = 0;
  bool use_tls = false;
};

DeviceResult<LockdownClient> lockdown_connect(const DeviceLink& link);
DeviceStatus lockdown_send(LockdownClient& client, const PlistDict& request);
DeviceResult<PlistDict> lockdown_receive(LockdownClient& client);
DeviceResult<PlistValue> lockdown_get_value(LockdownClient& client, const std::optional<std::string>& key,
                                            const std::optional<std::string>& domain);
DeviceStatus lockdown_start_session(LockdownClient& client, const PairingRecord& pairing);
DeviceResult<ServiceEndpoint> lockdown_start_service(LockdownClient& client, const std::string& service);

}  // namespace qv
