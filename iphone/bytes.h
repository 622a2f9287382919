#pragma once
// Byte buffers for everything read from or sent to a phone. Their memory is wiped when freed,
// because pairing records (with private keys) pass through them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

template <class T>
struct CleansingAllocator {
  using value_type = T;
  CleansingAllocator() = default;
  template <class U>
  CleansingAllocator(const CleansingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept;
  template <class U>
  bool operator==(const CleansingAllocator<U>&) const noexcept { return true; }
};

void cleanse_memory(void* p, std::size_t n) noexcept;

template <class T>
void CleansingAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
  cleanse_memory(p, n * sizeof(T));
  std::allocator<T>{}.deallocate(p, n);
}

using Bytes = std::vector<std::uint8_t, CleansingAllocator<std::uint8_t>>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string_view text_of(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace qv
