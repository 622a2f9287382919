/*
 * Gives blocking-style reads and writes over non-blocking sockets. Each transfer tries the system
 * call first and goes to poll only when the socket is not ready, so the wait is bounded by
 * poll_timeout_ms(). The two connect functions build an address and share connect_fd, which hands
 * the descriptor to a SocketStream before connecting, so that every failed attempt closes it.
 * Failures are returned as IoError values.
 */
#include "iphone/socket_stream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "iphone/io_deadline.h"

namespace qv {

namespace {

// Success means only that the call is worth trying again: poll also returns above 0 for an error
// or hang-up, which the next socket call then reports. The timeout is asked for afresh after a
// signal.
std::optional<IoError> poll_fd(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, poll_timeout_ms());
    if (r > 0) return std::nullopt;
    if (r == 0) return IoError::timed_out();
    if (errno != EINTR) return IoError::from_errno(errno);
  }
}

// Connects a non-blocking socket within the thread's deadline.
StreamOrError connect_fd(int domain, const sockaddr* address, socklen_t length) {
  int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return IoError::from_errno(errno);
  auto stream = std::make_unique<SocketStream>(fd);
  if (::connect(fd, address, length) != 0) {
    // EAGAIN (a full backlog on a Unix socket) means nothing is in progress: it is a failure.
    if (errno != EINPROGRESS && errno != EINTR) return IoError::from_errno(errno);
    // An interrupted connect carries on in the background, so EINTR is waited on just like
    // EINPROGRESS.
    if (auto error = poll_fd(fd, POLLOUT)) return *error;
    // Becoming writable shows only that the attempt has ended; SO_ERROR tells whether it succeeded
    // or, say, was refused.
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return IoError::from_errno(errno);
    if (so_error != 0) return IoError::from_errno(so_error);
  }
  return std::unique_ptr<ByteStream>(std::move(stream));
}

}  // namespace

SocketStream::SocketStream(int fd) : fd_(fd) {
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

SocketStream::~SocketStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<IoError> SocketStream::wait_for(short events) { return poll_fd(fd_, events); }

// May return fewer bytes than asked for. For a non-zero size, 0 means the peer has finished
// sending.
IoResult SocketStream::read_some(std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoError::from_errno(errno);
    if (auto error = wait_for(POLLIN)) return *error;
  }
}

IoResult SocketStream::write_some(const std::uint8_t* data, std::size_t size) {
  for (;;) {
    // With MSG_NOSIGNAL a closed peer gives EPIPE; otherwise SIGPIPE could end the process.
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoError::from_errno(errno);
    if (auto error = wait_for(POLLOUT)) return *error;
  }
}

// Leaves the descriptor open for the destructor to close, so its number cannot be reused while the
// stream exists.
void SocketStream::shut_down() { ::shutdown(fd_, SHUT_RDWR); }

StreamOrError connect_unix_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, which leaves room for the final zero supplied by the zeroed
  // address.
  if (path.size() >= sizeof address.sun_path) return IoError::from_errno(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  return connect_fd(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

StreamOrError connect_tcp_socket(const std::string& ip, std::uint16_t port) {
  addrinfo hints{};
  // The numeric flags rule out a name lookup, which the poll timeout could not bound; a host such
  // as "localhost" fails here.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(ip.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
    return IoError::other("could not resolve to any address");
  StreamOrError result = IoError::other("could not resolve to any address");
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    result = connect_fd(a->ai_family, a->ai_addr, a->ai_addrlen);
    if (std::holds_alternative<std::unique_ptr<ByteStream>>(result)) break;
  }
  ::freeaddrinfo(found);
  return result;
}

}  // namespace qv
