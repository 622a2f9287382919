/*
 * Owns a pipe descriptor and writes text to it within a time limit, waiting with poll whenever the
 * pipe is full. A moved-from object holds -1, which keeps the descriptor from being closed twice.
 */
#include "phone/helper/helper_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qv {

HelperInput::HelperInput(int fd) : fd_(fd) {
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

HelperInput::HelperInput(HelperInput&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HelperInput& HelperInput::operator=(HelperInput&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HelperInput::~HelperInput() {
  if (fd_ >= 0) ::close(fd_);
}

// The limit covers the whole text, not each piece. After false, part of the text may already have
// been sent.
bool HelperInput::write(std::string_view text, std::chrono::milliseconds limit) {
  if (fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // EPIPE: the helper has gone
    // Rounded up, so 0.4 ms left waits 1 ms and is not taken for 0, which means time is up.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd_, POLLOUT, 0};
    // A timeout or a signal leads back to another write, and the deadline is checked again if that
    // fails.
    if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace qv
