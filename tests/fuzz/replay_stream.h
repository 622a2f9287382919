#pragma once
// A peer that answers with the fuzz input: every read takes the next bytes of it, every write
// is accepted and dropped, and the end of the input is the peer ending the stream.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "iphone/byte_stream.h"

namespace qv::fuzz {

class ReplayStream : public ByteStream {
 public:
  explicit ReplayStream(std::string_view answer) : answer_(answer) {}

  IoResult read_some(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, answer_.size());
    if (n > 0) std::memcpy(buffer, answer_.data(), n);
    answer_.remove_prefix(n);
    return n;
  }
  IoResult write_some(const std::uint8_t*, std::size_t size) override { return size; }
  std::optional<IoError> flush() override { return std::nullopt; }
  void shut_down() override {}

 private:
  std::string_view answer_;
};

inline std::unique_ptr<ByteStream> replay_stream(std::string_view answer) {
  return std::make_unique<ReplayStream>(answer);
}

}  // namespace qv::fuzz
