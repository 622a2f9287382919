// Replies of the multiplexer to ListDevices and Connect, taken from a peer that may be anything.
#include <string>

#include "fuzz_check.h"
#include "iphone/multiplexer_client.h"
#include "replay_stream.h"

namespace {

using namespace qv;

MuxConnection answering(std::string_view reply) { return MuxConnection{fuzz::replay_stream(reply), 7}; }

}  // namespace

// The reply is read once as a plain dictionary, then again from its first byte by each request.
// What a request accepts is held against that dictionary, and a refusal passes unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = fuzz::as_text(data, size);
  MuxConnection reader = answering(reply);
  const DeviceResult<PlistDict> dict = mux_read_dict(reader);

  MuxConnection listing = answering(reply);
  const auto devices = mux_list_devices(listing);
  if (devices) {
    QV_FUZZ_CHECK(dict.ok(), "a device list comes from a reply that reads as a dictionary");
    const PlistArray* list = dict->find_array("DeviceList");
    // Fewer devices than list entries is allowed, more is not.
    QV_FUZZ_CHECK(list != nullptr && devices->size() <= list->size(), "no device is made up");
    for (const MuxDevice& device : *devices) {
      if (const auto* network = std::get_if<MuxConnectionNetwork>(&device.connection)) {
        // Four bytes make an IPv4 address and sixteen an IPv6 one.
        QV_FUZZ_CHECK(network->address.size() == 4 || network->address.size() == 16, "addresses are IPv4 or IPv6");
        QV_FUZZ_CHECK(!mux_network_address_text(*network).empty(), "an address has a text");
      }
    }
  }

  auto connected = mux_connect_device(answering(reply), 1, 62078);
  if (connected) {
    // When the dictionary did not read, number stays null, so a connection made from such a reply
    // fails the check just as a nonzero result does.
    const std::int64_t* number = dict ? dict->find_integer("Number") : nullptr;
    QV_FUZZ_CHECK(number != nullptr && *number == 0, "a connection is made only when the reply says so");
  }
  return 0;
}
