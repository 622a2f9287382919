#pragma once
// A property-list value. Dictionaries keep their keys in insertion order.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "iphone/bytes.h"

namespace qv {

class PlistValue;

// Seconds since 2001-01-01 00:00:00 UTC, as the format counts dates.
struct PlistDate {
  double seconds_since_2001 = 0;
  bool operator==(const PlistDate&) const = default;
};
// A reference of a keyed archive (binary form only).
struct PlistUid {
  std::uint64_t value = 0;
  bool operator==(const PlistUid&) const = default;
};
using PlistArray = std::vector<PlistValue>;

class PlistDict {
 public:
  using Entry = std::pair<std::string, PlistValue>;

  // Out of line: inlined into a move of PlistValue, the index's move gave false
  // "may be used uninitialized" warnings.
  PlistDict();
  PlistDict(const PlistDict&);
  PlistDict(PlistDict&&) noexcept;
  PlistDict& operator=(const PlistDict&);
  PlistDict& operator=(PlistDict&&) noexcept;
  ~PlistDict();

  // Appends the key, or replaces the value of a key already present (keeping its place).
  PlistDict& set(std::string key, PlistValue value);
  const PlistValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value under the key when it is a string / integer / Boolean / data, else null.
  const std::string* find_string(std::string_view key) const;
  const std::int64_t* find_integer(std::string_view key) const;
  const bool* find_bool(std::string_view key) const;
  const Bytes* find_data(std::string_view key) const;
  const PlistDict* find_dict(std::string_view key) const;
  const PlistArray* find_array(std::string_view key) const;

  // Defined below PlistValue: a pair holding it needs the complete type.
  const std::vector<Entry>& entries() const;
  std::size_t size() const;
  bool empty() const;
  bool operator==(const PlistDict&) const;

 private:
  // Looks a key up without making a string of it.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  std::vector<Entry> entries_;
  // Key to its place in entries_: a phone's reply may hold a hundred thousand keys, and a look-up
  // by scanning made reading one quadratic.
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> places_;
};

class PlistValue {
 public:
  using Storage = std::variant<std::string, std::int64_t, double, bool, PlistDate, Bytes, PlistArray, PlistDict,
                               PlistUid>;

  PlistValue() : v_(std::string{}) {}
  PlistValue(std::string s) : v_(std::move(s)) {}
  PlistValue(const char* s) : v_(std::string(s)) {}
  PlistValue(std::int64_t i) : v_(i) {}
  PlistValue(int i) : v_(static_cast<std::int64_t>(i)) {}
  PlistValue(double d) : v_(d) {}
  PlistValue(bool b) : v_(b) {}
  PlistValue(PlistDate d) : v_(d) {}
  PlistValue(Bytes b) : v_(std::move(b)) {}
  PlistValue(PlistArray a) : v_(std::move(a)) {}
  PlistValue(PlistDict d) : v_(std::move(d)) {}
  PlistValue(PlistUid u) : v_(u) {}

  template <class T>
  bool is() const { return std::holds_alternative<T>(v_); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&v_); }
  template <class T>
  T* get_if() { return std::get_if<T>(&v_); }
  const Storage& storage() const { return v_; }
  bool operator==(const PlistValue& other) const { return v_ == other.v_; }

 private:
  Storage v_;
};

inline const std::vector<PlistDict::Entry>& PlistDict::entries() const { return entries_; }
inline std::size_t PlistDict::size() const { return entries_.size(); }
inline bool PlistDict::empty() const { return entries_.empty(); }

}  // namespace qv
