#pragma once
// A ByteStream over a connected socket; every wait honours the thread's I/O deadline.
#include <string>
#include <variant>

#include "iphone/byte_stream.h"

namespace qv {

class SocketStream : public ByteStream {
 public:
  // Takes ownership of the descriptor and makes it non-blocking, so that waits go through poll().
  explicit SocketStream(int fd);
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  IoResult read_some(std::uint8_t* buffer, std::size_t size) override;
  IoResult write_some(const std::uint8_t* data, std::size_t size) override;
  std::optional<IoError> flush() override { return std::nullopt; }
  void shut_down() override;

 private:
  std::optional<IoError> wait_for(short events);
  int fd_;
};

using StreamOrError = std::variant<std::unique_ptr<ByteStream>, IoError>;

StreamOrError connect_unix_socket(const std::string& path);
// Tries each address the numeric host gives, in order; the last failure is reported.
StreamOrError connect_tcp_socket(const std::string& ip, std::uint16_t port);

}  // namespace qv
