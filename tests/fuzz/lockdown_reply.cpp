// Replies of the phone's lockdown service to GetValue and StartService.
#include <string>

#include "fuzz_check.h"
#include "iphone/lockdown_client.h"
#include "replay_stream.h"

namespace {

using namespace qv;

// A fresh client over the same reply, so that each call below begins with the same first frame.
LockdownClient answering(std::string_view reply) {
  return LockdownClient{device_connection_new(fuzz::replay_stream(reply), "fuzz"), std::nullopt};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = fuzz::as_text(data, size);
  LockdownClient reader = answering(reply);
  // This first frame is the yardstick: whatever the two requests below accept must agree with it.
  const DeviceResult<PlistDict> dict = lockdown_receive(reader);
  // Frames one after another, until the peer's bytes end.
  for (int frames = 0; frames < 64; ++frames) {
    if (!lockdown_receive(reader)) break;
  }

  LockdownClient asking = answering(reply);
  const auto value = lockdown_get_value(asking, std::string("ProductVersion"), std::nullopt);
  if (value) {
    // Checked before dict is looked into, since a failed result holds no dictionary to search.
    QV_FUZZ_CHECK(dict.ok(), "a value comes from a reply that reads as a dictionary");
    const PlistValue* stated = dict->find("Value");
    // Compared as whole values, so a value of the wrong type fails as well as a changed one.
    QV_FUZZ_CHECK(stated != nullptr && *stated == *value, "the value is the one the reply states");
  }

  LockdownClient starting = answering(reply);
  const auto service = lockdown_start_service(starting, "com.apple.afc");
  if (service) {
    QV_FUZZ_CHECK(dict.ok(), "a service port comes from a reply that reads as a dictionary");
    const std::int64_t* port = dict->find_integer("Port");
    // The stated port is kept at 64 bits for the comparison: 65537 cut to 16 bits would come out
    // as 1 and fail here.
    QV_FUZZ_CHECK(port != nullptr && *port == service->port, "the port is the one the reply states, never cut short");
  }
  return 0;
}
