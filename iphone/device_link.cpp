/*
 * Implements access to one phone by way of the multiplexer. The provider holds just the address
 * and identifiers, so making one does no I/O; connect and pairing_record each open a fresh
 * multiplexer connection, hand it a single request and pass the first error up.
 */
#include "iphone/device_link.h"

namespace qv {

DeviceConnection device_connection_new(std::unique_ptr<ByteStream> stream, std::string label) {
  return DeviceConnection{std::move(label), std::nullopt, std::move(stream)};
}

UsbmuxdProvider::UsbmuxdProvider(MuxAddress addr, std::uint32_t tag, std::string udid, std::uint32_t device_id,
                                 std::string label)
    : addr_(std::move(addr)), tag_(tag), udid_(std::move(udid)), device_id_(device_id), label_(std::move(label)) {}

std::string UsbmuxdProvider::debug_text() const {
  std::string address = std::visit(
      [](const auto& a) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, MuxUnixSocket>)
          return "UnixSocket(\"" + a.path + "\")";
        else
          return "TcpSocket(" + a.ip + ":" + std::to_string(a.port) + ")";
      },
      addr_);
  return "UsbmuxdProvider { addr: " + address + ", tag: " + std::to_string(tag_) + ", udid: \"" + udid_ +
         "\", device_id: " + std::to_string(device_id_) + ", label: \"" + label_ + "\" }";
}

// The multiplexer connection is given away to mux_connect_device, because after a successful
// Connect the same stream carries the service's own bytes. It cannot serve another multiplexer
// request, hence a new one per call.
DeviceResult<DeviceConnection> UsbmuxdProvider::connect(std::uint16_t port) const {
  DeviceResult<MuxConnection> mux = mux_connect_to(addr_, tag_);
  if (!mux) return mux.take_error();
  DeviceResult<std::unique_ptr<ByteStream>> stream = mux_connect_device(std::move(mux).value(), device_id_, port);
  if (!stream) return stream.take_error();
  return device_connection_new(std::move(stream).value(), label_);
}

DeviceResult<PairingRecord> UsbmuxdProvider::pairing_record() const {
  DeviceResult<MuxConnection> mux = mux_connect_to(addr_, tag_);
  if (!mux) return mux.take_error();
  // Lent, not moved: the multiplexer connection ends with this function, once the record or the
  // error has been obtained.
  return mux_read_pair_record(mux.value(), udid_);
}

std::unique_ptr<UsbmuxdProvider> device_link_for(const MuxDevice& device, const MuxAddress& address,
                                                 const std::string& label) {
  // The device id is passed twice, first as the tag of the multiplexer packets and then as the id
  // to connect to.
  return std::make_unique<UsbmuxdProvider>(address, device.device_id, device.udid, device.device_id, label);
}

}  // namespace qv
