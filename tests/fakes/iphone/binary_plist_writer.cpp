/*
 * Writes a value tree as a binary property list: header, objects, table of offsets, trailer. A
 * first pass counts the objects, since the width of a reference must be known before the first
 * container is written. The second pass numbers each object, writes its children and then itself,
 * and notes where it starts. A `Writer` serves one document, because its counts and offsets are
 * not reset.
 */
#include "fakes/iphone/binary_plist_writer.h"

#include <bit>
#include <cstring>
#include <vector>

namespace qv::test {

namespace {

class Writer {
 public:
  std::string write(const PlistValue& top) {
    count(top);
    // References run from 0 to `total_` - 1, so 256 objects would still fit one byte but already
    // get two here; 300 objects need two.
    ref_size_ = total_ < 256 ? 1 : (total_ < 65536 ? 2 : 4);
    out_ = "bplist00";
    add(top);
    std::size_t table = out_.size();
    for (std::uint64_t offset : offsets_) put_be(offset, 8);
    // The trailer is 32 bytes: six zeros, the width of an offset (8), the width of a reference,
    // then the object count, the top object's reference (0) and the table's position in 8 bytes
    // each.
    std::string trailer(6, '\0');
    trailer += static_cast<char>(8);
    trailer += static_cast<char>(ref_size_);
    out_ += trailer;
    put_be(offsets_.size(), 8);
    put_be(0, 8);
    put_be(table, 8);
    return out_;
  }

 private:
  // Must count just what `add` numbers, dictionary keys included and repeated values each time: a
  // dictionary with one string counts 3.
  void count(const PlistValue& v) {
    ++total_;
    if (auto* a = v.get_if<PlistArray>())
      for (auto& item : *a) count(item);
    if (auto* d = v.get_if<PlistDict>())
      for (auto& [k, item] : d->entries()) {
        ++total_;
        count(item);
      }
  }
  void put_be(std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // Lengths up to 14 fit the low half of the marker; 15 there means an integer object with the
  // length follows. Three ASCII bytes give 0x53, twenty give 0x5F 0x10 0x14.
  void marker_with_length(std::uint8_t type, std::uint64_t n) {
    if (n < 15) {
      out_ += static_cast<char>((type << 4) | n);
      return;
    }
    out_ += static_cast<char>((type << 4) | 0x0F);
    put_int(static_cast<std::int64_t>(n));
  }
  // Widths of 1, 2 and 4 bytes are read as unsigned, so a negative number takes all 8: -1 is 0x13
  // and eight 0xFF.
  void put_int(std::int64_t v) {
    if (v >= 0 && v <= 0xFF) { out_ += '\x10'; put_be(static_cast<std::uint64_t>(v), 1); }
    else if (v >= 0 && v <= 0xFFFF) { out_ += '\x11'; put_be(static_cast<std::uint64_t>(v), 2); }
    else if (v >= 0 && v <= 0xFFFFFFFFll) { out_ += '\x12'; put_be(static_cast<std::uint64_t>(v), 4); }
    else { out_ += '\x13'; put_be(static_cast<std::uint64_t>(v), 8); }
  }
  // ASCII goes out as it is, other text as big-endian UTF-16, with the length in units and not
  // bytes. The input must be valid UTF-8, as the lead byte alone decides how many bytes are read.
  // U+1F600 becomes 0xD83D 0xDE00 and counts as 2.
  void put_string(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    if (ascii) {
      marker_with_length(0x5, s.size());
      out_ += s;
      return;
    }
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      std::uint32_t cp;
      int n = c < 0x80 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
      cp = c & (n == 1 ? 0x7F : (n == 2 ? 0x1F : (n == 3 ? 0x0F : 0x07)));
      for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      i += n;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
        units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        units.push_back(static_cast<std::uint16_t>(cp));
      }
    }
    marker_with_length(0x6, units.size());
    for (auto u : units) put_be(u, 2);
  }
  // Writes the object and those below it; returns its reference.
  std::uint64_t add(const PlistValue& v) {
    std::uint64_t ref = offsets_.size();
    // The slot is taken before the children are added, so the top object is always reference 0.
    offsets_.push_back(0);
    std::vector<std::uint64_t> children;
    if (auto* a = v.get_if<PlistArray>()) {
      for (auto& item : *a) children.push_back(add(item));
    } else if (auto* d = v.get_if<PlistDict>()) {
      std::vector<std::uint64_t> keys, values;
      for (auto& [k, item] : d->entries()) {
        keys.push_back(add(PlistValue(k)));
        values.push_back(add(item));
      }
      // The format wants all key references first, then the values in the same order.
      children = keys;
      children.insert(children.end(), values.begin(), values.end());
    }
    // Set only now, as the children's bytes come first. For an array holding "a", the string
    // (reference 1) starts at 8, right after the header, and the array (reference 0) at 10 as 0xA1
    // 0x01.
    offsets_[ref] = out_.size();
    if (auto* s = v.get_if<std::string>()) put_string(*s);
    else if (auto* i = v.get_if<std::int64_t>()) put_int(*i);
    else if (auto* r = v.get_if<double>()) { out_ += '\x23'; put_be(std::bit_cast<std::uint64_t>(*r), 8); }
    else if (auto* b = v.get_if<bool>()) out_ += *b ? '\x09' : '\x08';
    else if (auto* t = v.get_if<PlistDate>()) { out_ += '\x33'; put_be(std::bit_cast<std::uint64_t>(t->seconds_since_2001), 8); }
    else if (auto* data = v.get_if<Bytes>()) { marker_with_length(0x4, data->size()); out_.append(data->begin(), data->end()); }
    else if (auto* u = v.get_if<PlistUid>()) { out_ += '\x87'; put_be(u->value, 8); }
    else if (v.is<PlistArray>()) marker_with_length(0xA, children.size());
    else if (auto* d = v.get_if<PlistDict>()) marker_with_length(0xD, d->size());
    for (auto child : children) put_be(child, ref_size_);
    return ref;
  }

  std::string out_;
  std::vector<std::uint64_t> offsets_;
  std::uint64_t total_ = 0;
  int ref_size_ = 1;
};

}  // namespace

std::string write_plist_binary(const PlistValue& value) { return Writer().write(value); }

}  // namespace qv::test
