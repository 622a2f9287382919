/*
 * Repeats partial transfers until the whole buffer has moved or the stream fails. A count of zero
 * stops the loop, which could otherwise spin forever. After an error part of the data may already
 * have moved; how much is not reported.
 */
#include "iphone/byte_stream.h"

namespace qv {

std::optional<IoError> write_all(ByteStream& stream, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    IoResult r = stream.write_some(data, size);
    if (auto* error = std::get_if<IoError>(&r)) return *error;
    std::size_t n = std::get<std::size_t>(r);
    if (n == 0) return IoError::other("failed to write whole buffer");
    data += n;
    size -= n;
  }
  return std::nullopt;
}

std::optional<IoError> read_exact(ByteStream& stream, std::uint8_t* buffer, std::size_t size) {
  while (size > 0) {
    IoResult r = stream.read_some(buffer, size);
    if (auto* error = std::get_if<IoError>(&r)) return *error;
    std::size_t n = std::get<std::size_t>(r);
    if (n == 0) return IoError::early_eof();
    buffer += n;
    size -= n;
  }
  return std::nullopt;
}

}  // namespace qv
