#pragma once
// Reads lines from a descriptor, without their line end, each bounded in length.
#include <cstddef>
#include <optional>
#include <string>

namespace qv {

// Longer command lines cannot come from the main program (paths are far shorter) and are dropped whole.
inline constexpr std::size_t kMaxCommandLineBytes = 64 * 1024;

class LineReader {
 public:
  LineReader(int fd, std::size_t max_line_bytes);
  // The next line without its "\n" or "\r\n"; a last line without a line feed counts too.
  // None at the end of input or on a read error. Lines over the bound are skipped.
  std::optional<std::string> next();
  std::size_t dropped_lines() const { return dropped_; }

 private:
  // Reads more bytes into the buffer; false at the end of input or on an error.
  bool fill();

  int fd_;
  std::size_t max_line_bytes_;
  std::string buffer_;
  bool discarding_ = false;  // inside an over-long line, skipping to its end
  std::size_t dropped_ = 0;
};

}  // namespace qv
