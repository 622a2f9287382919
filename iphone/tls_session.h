#pragma once
// Moves a phone connection into TLS: this computer proves itself with the pairing record's host
// certificate and key; the phone must present exactly the record's device certificate.
#include "iphone/device_link.h"
#include "iphone/device_result.h"
#include "iphone/pairing_record.h"

namespace qv {

// On success the connection's stream is a TLS stream over the old one. A failed handshake leaves
// the connection without a stream.
DeviceStatus start_tls_session(DeviceConnection& connection, const PairingRecord& pairing);

}  // namespace qv
