// The binary form ("bplist00"): objects addressed through an offset table, a 32-byte trailer at the end.
// Every offset, count and reference is checked against the buffer before it is used.
#include <bit>
#include <cstring>
#include <vector>

#include "iphone/plist_reader.h"

namespace qv {

namespace {

// Thrown from any depth of BinaryReader to end the decoding; read_plist_binary catches it and
// passes the reason on as the result's error.
struct Failure {
  std::string why;
};

// Decodes one file by recursion from its top object. read() must come first, since it sets the
// table position, the object count and the field widths that the other methods rely on. The limits
// count over the whole decoding and are not reset, so an instance serves for one read. The buffer
// is borrowed and must outlive the reader.
class BinaryReader {
 public:
  BinaryReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  PlistValue read() {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    // Must come before the trailer pointer is formed, which would otherwise lie ahead of the
    // buffer.
    if (size_ < kHeader + kTrailer) throw Failure{"binary plist too short"};
    const std::uint8_t* trailer = data_ + size_ - kTrailer;
    offset_size_ = trailer[6];
    ref_size_ = trailer[7];
    std::uint64_t count = be(trailer + 8, 8);
    std::uint64_t top = be(trailer + 16, 8);
    std::uint64_t table = be(trailer + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) throw Failure{"bad trailer sizes"};
    std::uint64_t body_end = size_ - kTrailer;
    // Dividing the room by the entry width avoids a product that could wrap. With the table at
    // 100, the trailer at 120 and 2-byte offsets, at most 10 objects pass. The order matters too:
    // table is known not to exceed body_end before it is subtracted.
    if (count == 0 || top >= count || table < kHeader || table > body_end ||
        count > (body_end - table) / offset_size_)
      throw Failure{"bad offset table"};
    table_ = table;
    count_ = count;
    return object(top, 0);
  }

 private:
  // Big-endian read: the bytes 01 02 give 258. Callers keep n at 8 or less, as more would shift
  // the leading bytes out.
  static std::uint64_t be(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }

  std::uint64_t offset_of(std::uint64_t ref) const {
    if (ref >= count_) throw Failure{"object reference out of range"};
    // Stays inside the table because read() has checked that count_ entries fit there and ref is
    // below count_.
    std::uint64_t offset = be(data_ + table_ + ref * offset_size_, offset_size_);
    if (offset < 8 || offset >= table_) throw Failure{"object offset out of range"};
    return offset;
  }

  // Bytes [at, at + n) must lie inside the object area.
  const std::uint8_t* span(std::uint64_t at, std::uint64_t n) const {
    // Written as a subtraction because at + n could wrap for a huge n taken from the file.
    if (at > table_ || n > table_ - at) throw Failure{"object runs past its area"};
    return data_ + at;
  }

  // The length nibble of a marker, or the integer object that follows it when the nibble is 15.
  std::uint64_t length(std::uint64_t& at, std::uint8_t marker) const {
    // Marker 53 means a length of 3. For 5F 10 14 the nibble is 15, the next byte announces a
    // one-byte integer and the length is 20; at then moves on 2 bytes, to the first byte of
    // content.
    std::uint8_t nibble = marker & 0x0F;
    if (nibble != 0x0F) return nibble;
    std::uint8_t int_marker = *span(at, 1);
    if ((int_marker & 0xF0) != 0x10) throw Failure{"bad length marker"};
    std::size_t width = std::size_t{1} << (int_marker & 0x0F);
    if (width > 8) throw Failure{"length too wide"};
    std::uint64_t n = be(span(at + 1, width), width);
    at += 1 + width;
    return n;
  }

  PlistValue object(std::uint64_t ref, int depth) {
    // The top object has depth 0 and each container adds one, which bounds the recursion and so
    // the call stack.
    if (depth > kPlistMaxDepth) throw Failure{"nesting too deep"};
    // Shared objects may be referenced many times; this keeps a small file from expanding without end.
    if (++decoded_ > kMaxDecodedObjects) throw Failure{"too many objects"};
    std::uint64_t at = offset_of(ref);
    std::uint8_t marker = *span(at, 1);
    ++at;
    std::uint8_t nibble = marker & 0x0F;
    // The high half of the marker picks the type; the low half is a length, a width or part of the
    // value.
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08) return false;
        if (marker == 0x09) return true;
        throw Failure{"unsupported object type"};
      case 0x1: return integer(at, nibble);
      case 0x2: {
        if (nibble == 2) return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(be(span(at, 4), 4))));
        if (nibble == 3) return std::bit_cast<double>(be(span(at, 8), 8));
        throw Failure{"bad real width"};
      }
      case 0x3:
        if (marker != 0x33) throw Failure{"bad date marker"};
        return PlistDate{std::bit_cast<double>(be(span(at, 8), 8))};
      case 0x4: {
        std::uint64_t n = length(at, marker);
        const std::uint8_t* p = span(at, n);
        // Counted before the copy, so that the limit stops the allocation as well.
        count_decoded_bytes(n);
        return Bytes(p, p + n);
      }
      case 0x5: {
        std::uint64_t n = length(at, marker);
        const std::uint8_t* p = span(at, n);
        count_decoded_bytes(n);
        for (std::uint64_t i = 0; i < n; ++i)
          if (p[i] >= 0x80) throw Failure{"ASCII string holds a non-ASCII byte"};
        return std::string(reinterpret_cast<const char*>(p), n);
      }
      case 0x6: {
        std::uint64_t n = length(at, marker);
        // n counts 16-bit units. This test comes before n * 3 and n * 2 are formed, so neither can
        // wrap.
        if (n > (table_ - at) / 2) throw Failure{"object runs past its area"};
        count_decoded_bytes(n * 3);  // a UTF-16 unit becomes at most 3 bytes of UTF-8
        return utf16(span(at, n * 2), n);
      }
      case 0x8: {
        // The nibble holds the width less one: marker 80 is followed by one byte, 87 by eight.
        std::size_t width = std::size_t{nibble} + 1;
        if (width > 8) throw Failure{"UID too wide"};
        return PlistUid{be(span(at, width), width)};
      }
      case 0xA: {
        std::uint64_t n = length(at, marker);
        // Each element needs a reference in the file, so a false count is refused before reserve
        // acts on it.
        if (n > (table_ - at) / ref_size_) throw Failure{"object runs past its area"};
        // Marks the container as open before its children are decoded, so that a reference back to
        // it is caught. A throw skips leave(), which does no harm as the whole reader is then
        // dropped.
        enter(ref);
        PlistArray array;
        array.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) array.push_back(object(be(span(at + i * ref_size_, ref_size_), ref_size_), depth + 1));
        leave();
        return array;
      }
      case 0xD: {
        std::uint64_t n = length(at, marker);
        if (n > (table_ - at) / ref_size_ / 2) throw Failure{"object runs past its area"};
        enter(ref);
        PlistDict dict;
        // All key references come first, then all value references: with 3 entries and 1-byte
        // references, keys are at offsets 0 to 2 and values at 3 to 5.
        for (std::uint64_t i = 0; i < n; ++i) {
          PlistValue key = object(be(span(at + i * ref_size_, ref_size_), ref_size_), depth + 1);
          auto* name = key.get_if<std::string>();
          if (name == nullptr) throw Failure{"dictionary key is not a string"};
          // Tested here because set() would silently replace the earlier value.
          if (dict.contains(*name)) throw Failure{"dictionary key given twice: " + *name};
          PlistValue value = object(be(span(at + (n + i) * ref_size_, ref_size_), ref_size_), depth + 1);
          dict.set(std::move(*name), std::move(value));
        }
        leave();
        return dict;
      }
      default: throw Failure{"unsupported object type"};
    }
  }

  // The 1, 2 and 4-byte forms are unsigned, so a single FF gives 255. Only the 8-byte form carries
  // a sign: eight FF bytes give -1.
  PlistValue integer(std::uint64_t at, std::uint8_t nibble) const {
    switch (nibble) {
      case 0: return static_cast<std::int64_t>(be(span(at, 1), 1));
      case 1: return static_cast<std::int64_t>(be(span(at, 2), 2));
      case 2: return static_cast<std::int64_t>(be(span(at, 4), 4));
      case 3: return static_cast<std::int64_t>(be(span(at, 8), 8));
      case 4: {
        // 128-bit form: only values that fit 64 bits signed are taken.
        const std::uint8_t* p = span(at, 16);
        std::uint64_t high = be(p, 8), low = be(p + 8, 8);
        // The high half must be plain sign extension of the low half. Sixteen FF bytes give -1,
        // while a zero high half with a low half of 2^63 is refused.
        bool fits = (high == 0 && low <= 0x7FFFFFFFFFFFFFFFull) || (high == ~0ull && low > 0x7FFFFFFFFFFFFFFFull);
        if (!fits) throw Failure{"integer out of range"};
        return static_cast<std::int64_t>(low);
      }
      default: throw Failure{"bad integer width"};
    }
  }

  static std::string utf16(const std::uint8_t* p, std::uint64_t units) {
    std::string out;
    // Appends one code point as 1 to 4 bytes of UTF-8; 20AC becomes E2 82 AC.
    auto put = [&](std::uint32_t cp) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    };
    for (std::uint64_t i = 0; i < units; ++i) {
      std::uint32_t u = (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
      // A high surrogate in the last unit fails the bound on i and falls through to the throw
      // below.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
        std::uint32_t low = (std::uint32_t{p[2 * i + 2]} << 8) | p[2 * i + 3];
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Each surrogate gives 10 bits: D83D DE00 is 10000 + F400 + 200 = 1F600, all in
          // hexadecimal. The extra step of i then passes over the low unit.
          put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      if (u >= 0xD800 && u <= 0xDFFF) throw Failure{"unpaired surrogate in string"};
      put(u);
    }
    return out;
  }

  // A container that holds itself, directly or further down, would never end.
  void enter(std::uint64_t ref) {
    // open_ holds only the containers from the top down to the current one, so an object shared by
    // two siblings is still accepted. The nesting limit keeps this scan short.
    for (std::uint64_t open : open_)
      if (open == ref) throw Failure{"object holds itself"};
    open_.push_back(ref);
  }
  void leave() { open_.pop_back(); }

  // A large text or data object referenced many times is copied each time: bound the sum too.
  void count_decoded_bytes(std::uint64_t n) {
    // The sum never passes the limit, so the subtraction cannot wrap.
    if (n > kMaxDecodedBytes - decoded_bytes_) throw Failure{"too much decoded text and data"};
    decoded_bytes_ += n;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_size_ = 0, ref_size_ = 0;
  std::uint64_t table_ = 0, count_ = 0;
  std::vector<std::uint64_t> open_;
  static constexpr std::uint64_t kMaxDecodedObjects = 1'000'000;
  std::uint64_t decoded_ = 0;
  static constexpr std::uint64_t kMaxDecodedBytes = 64ull << 20;
  std::uint64_t decoded_bytes_ = 0;
};

}  // namespace

PlistReadResult read_plist_binary(const std::uint8_t* data, std::size_t size) {
  // Only Failure is turned into a result; other exceptions, such as running out of memory, go on
  // to the caller.
  try {
    return {BinaryReader(data, size).read(), {}};
  } catch (const Failure& failure) {
    return {std::nullopt, failure.why};
  }
}

}  // namespace qv
