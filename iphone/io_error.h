#pragma once
// An I/O failure of a byte stream: the operating system's error, an early end, a time-out,
// or a failure of a layer above the socket (TLS).
#include <string>

namespace qv {

struct IoError {
  enum class Kind { Os, UnexpectedEof, TimedOut, Other };
  Kind kind = Kind::Other;
  int os_error = 0;  // errno for Kind::Os
  std::string message;

  static IoError from_errno(int error);
  static IoError early_eof() { return {Kind::UnexpectedEof, 0, "early eof"}; }
  static IoError timed_out() { return {Kind::TimedOut, 0, "timed out"}; }
  static IoError other(std::string message) { return {Kind::Other, 0, std::move(message)}; }
};

}  // namespace qv
