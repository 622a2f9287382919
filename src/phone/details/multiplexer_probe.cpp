#include "phone/details/multiplexer_probe.h"

#include <utility>

#include "common/local_time.h"
#include "common/platform_roots.h"
#include "iphone/socket_stream.h"

namespace qv {

namespace {

constexpr int64_t kProbeInterval = 10;

// A connect to a Unix socket never waits: it is taken at once, or refused (a full queue included).
bool socket_answers(const std::filesystem::path& socket) {
  StreamOrError stream = connect_unix_socket(socket.string());
  return std::holds_alternative<std::unique_ptr<ByteStream>>(stream);
}

}  // namespace

MultiplexerProbe::MultiplexerProbe(Clock now) : now_(std::move(now)) {}

bool MultiplexerProbe::running() {
  const int64_t now = now_();
  std::lock_guard guard(lock_);
  if (now - last_probe_ >= kProbeInterval) {
    answering_ = socket_answers(usbmuxd_socket_path());
    last_probe_ = now;
  }
  return answering_;
}

bool usbmuxd_running() {
  static MultiplexerProbe probe(now_secs);
  return probe.running();
}

}  // namespace qv
