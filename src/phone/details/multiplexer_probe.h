#pragma once
// Whether the mobile-device multiplexer answers on its socket. The socket is tried at most once in
// 10 seconds, whoever asks; callers asking meanwhile share the last answer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

namespace qv {

class MultiplexerProbe {
 public:
  using Clock = std::function<int64_t()>;  // Unix seconds

  // Tries the socket that usbmuxd_socket_path() names at each try.
  explicit MultiplexerProbe(Clock now);

  bool running();

 private:
  Clock now_;
  std::mutex lock_;
  int64_t last_probe_ = 0;
  bool answering_ = false;
};

// The process-wide probe, on the wall clock.
bool usbmuxd_running();

}  // namespace qv
