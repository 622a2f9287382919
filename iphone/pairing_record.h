#pragma once
// The pairing record the multiplexer keeps for a phone that trusts this computer. It holds private
// keys: it lives only in memory for one operation, its buffers are wiped when freed, and nothing
// ever logs or shows it.
#include <optional>
#include <string>
#include <string_view>

#include "iphone/bytes.h"
#include "iphone/device_result.h"
#include "iphone/multiplexer_client.h"

namespace qv {

struct PairingRecord {
  Bytes device_certificate;  // DER
  Bytes host_private_key;    // as stored (normally PEM)
  Bytes host_certificate;    // DER
  Bytes root_private_key;    // as stored
  Bytes root_certificate;    // DER
  std::string system_buid;
  std::string host_id;
  std::optional<Bytes> escrow_bag;
  std::string wifi_mac_address;
  std::optional<std::string> udid;
};

DeviceResult<PairingRecord> mux_read_pair_record(MuxConnection& connection, const std::string& udid);
DeviceResult<PairingRecord> parse_pairing_record(const Bytes& bytes);
// The bytes as a PEM text with that label: PEM text is kept, bare base64 is rewrapped, anything else encoded.
Bytes ensure_pem(const Bytes& bytes, std::string_view label);

}  // namespace qv
