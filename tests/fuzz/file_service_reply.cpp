// Answers of the phone's file service: folder listings and device facts.
#include <string>

#include "common/text.h"
#include "fuzz_check.h"
#include "iphone/afc_client.h"
#include "replay_stream.h"

namespace {

using namespace qv;

// Each call starts a new client at the first byte of the reply, so one reader's progress never
// shifts what the next one sees.
AfcClient answering(std::string_view reply) {
  return AfcClient{device_connection_new(fuzz::replay_stream(reply), "fuzz"), 0};
}

}  // namespace

// Reads the same bytes three ways: as bare packets, as a folder listing and as device facts. A
// refused reply is a fine outcome; only accepted results are checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = fuzz::as_text(data, size);
  AfcClient reader = answering(reply);
  for (int packets = 0; packets < 64; ++packets) {
    const auto packet = afc_read_packet(reader);
    if (!packet) break;
    QV_FUZZ_CHECK(packet->payload.size() <= kAfcMaxPacketSize, "a packet is never larger than the bound");
  }

  AfcClient listing = answering(reply);
  if (const auto names = afc_list_dir(listing, "/DCIM")) {
    std::size_t total = 0;
    for (const std::string& name : *names) {
      QV_FUZZ_CHECK(!name.empty() && name.find('\0') == std::string::npos, "a name is text between separators");
      QV_FUZZ_CHECK(is_valid_utf8(name), "a name is valid text");
      total += name.size();
    }
    // A byte that is not text becomes U+FFFD, three bytes: nothing else is added.
    QV_FUZZ_CHECK(total <= 3 * size, "no name is made up");
  }

  AfcClient asking = answering(reply);
  if (const auto info = afc_device_info(asking)) {
    // Strictly smaller, since the packet around the model takes bytes of the input too.
    QV_FUZZ_CHECK(info->model.size() < size, "the model is taken from the answer");
  }
  return 0;
}
