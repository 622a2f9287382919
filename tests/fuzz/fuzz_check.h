#pragma once
// What every fuzz harness shares: a failed property ends the run loudly, so that both libFuzzer
// and the replay of the seed corpus report it as a crash with the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define QV_FUZZ_CHECK(condition, what)                                                       \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: property failed: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

namespace qv::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Cuts the input at the first byte `separator` (the harness's field separator); the rest is what follows it.
struct Split {
  std::string_view first;
  std::string_view rest;
};
inline Split split_once(std::string_view text, char separator) {
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// A folder of this process's own under the system's temporary folder, made on first use and
// removed when the process ends.
const std::string& private_folder();

}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
