#include "helper/line_reader.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace qv {

namespace {
constexpr std::size_t kReadChunk = 8192;
}

LineReader::LineReader(int fd, std::size_t max_line_bytes) : fd_(fd), max_line_bytes_(max_line_bytes) {}

bool LineReader::fill() {
  char chunk[kReadChunk];
  for (;;) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

std::optional<std::string> LineReader::next() {
  for (;;) {
    std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (discarding_ || line.size() > max_line_bytes_) {
        discarding_ = false;
        ++dropped_;
        continue;
      }
      return line;
    }
    if (buffer_.size() > max_line_bytes_ + 1) {
      // Too long already (a carriage return may still end it): skip to the line's end.
      buffer_.clear();
      discarding_ = true;
    }
    if (!fill()) {
      // The end of input: a last line without a line feed still counts.
      std::string rest = std::exchange(buffer_, {});
      bool skipped = std::exchange(discarding_, false);
      if (!skipped && rest.empty()) return std::nullopt;
      if (skipped || rest.size() > max_line_bytes_) {
        ++dropped_;
        return std::nullopt;
      }
      return rest;
    }
  }
}

}  // namespace qv
