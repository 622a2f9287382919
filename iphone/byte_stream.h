#pragma once
// A connection that reads and writes bytes: a socket, or a TLS session over another stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "iphone/bytes.h"
#include "iphone/io_error.h"

namespace qv {

// Bytes moved (0 from a read means the peer ended the stream), or the failure.
using IoResult = std::variant<std::size_t, IoError>;

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual IoResult read_some(std::uint8_t* buffer, std::size_t size) = 0;
  virtual IoResult write_some(const std::uint8_t* data, std::size_t size) = 0;
  virtual std::optional<IoError> flush() = 0;
  virtual void shut_down() = 0;
};

// Writes every byte, repeating partial writes; a write that takes nothing is an error.
std::optional<IoError> write_all(ByteStream& stream, const std::uint8_t* data, std::size_t size);
// Reads exactly size bytes into the buffer; an early end is the error "early eof".
std::optional<IoError> read_exact(ByteStream& stream, std::uint8_t* buffer, std::size_t size);

}  // namespace qv
