#pragma once
// The write end of the camera helper's standard input. Closing it tells the helper to end.
#include <chrono>
#include <string_view>

namespace qv {

inline constexpr auto kHelperWriteLimit = std::chrono::seconds(10);

class HelperInput {
 public:
  // Takes over the descriptor (made non-blocking here, so a helper that stops reading cannot hold us).
  explicit HelperInput(int fd);
  HelperInput(HelperInput&& other) noexcept;
  HelperInput& operator=(HelperInput&& other) noexcept;
  HelperInput(const HelperInput&) = delete;
  HelperInput& operator=(const HelperInput&) = delete;
  ~HelperInput();

  // Writes the whole text, or gives false when the helper has gone or took none of it in time.
  bool write(std::string_view text, std::chrono::milliseconds limit = kHelperWriteLimit);

 private:
  int fd_ = -1;
};

}  // namespace qv
