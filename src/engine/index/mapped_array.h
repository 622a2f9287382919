#pragma once
// A growing array of plain values in memory mapped for it alone. Growing copies nothing (the
// system moves the pages) and room not yet used takes no memory, so a table of millions of
// names never holds two copies of itself, or up to twice its size, as a vector or a string does
// while it grows.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace qv {

template <typename T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedArray() = default;
  ~MappedArray() { release(); }
  MappedArray(MappedArray&& other) noexcept { take(other); }
  MappedArray& operator=(MappedArray&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_; }
  T& operator[](size_t at) { return data_[at]; }
  const T& operator[](size_t at) const { return data_[at]; }

  void push_back(const T& value) { append(&value, 1); }
  void append(const T* values, size_t count) {
    if (count > room_ - size_) {
      // Values taken from this array itself move with it.
      const std::less<const T*> before;
      const bool own = data_ && !before(values, data_) && before(values, data_ + size_);
      const size_t offset = own ? static_cast<size_t>(values - data_) : 0;
      grow(size_ + count);
      if (own) values = data_ + offset;
    }
    std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
  }

  // Gives the room beyond the values back to the system.
  void shrink_to_fit() {
    const size_t bytes = rounded(size_ * sizeof(T));
    if (bytes >= mapped_) return;
    if (bytes == 0) {
      release();
      return;
    }
    if (::mremap(data_, mapped_, bytes, 0) == MAP_FAILED) return;  // keeping the room is harmless
    mapped_ = bytes;
    room_ = bytes / sizeof(T);
  }

 private:
  static size_t rounded(size_t bytes) {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
  }

  void grow(size_t needed) {
    if (needed > SIZE_MAX / 2 / sizeof(T)) throw std::bad_alloc();
    // Doubling keeps the number of remappings small; the room takes no memory until written.
    const size_t bytes = rounded(std::max({needed * sizeof(T), 2 * mapped_, size_t{64} << 10}));
    void* moved = data_ ? ::mremap(data_, mapped_, bytes, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T*>(moved);
    mapped_ = bytes;
    room_ = bytes / sizeof(T);
  }

  void release() {
    if (data_) ::munmap(data_, mapped_);
    data_ = nullptr;
    size_ = room_ = mapped_ = 0;
  }

  void take(MappedArray& other) {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }

  T* data_ = nullptr;
  size_t size_ = 0, room_ = 0;  // values held, values that fit
  size_t mapped_ = 0;           // bytes
};

}  // namespace qv
