#pragma once
// Strict reading of the program's JSON records: a record is an object (keys by exact name, unknown keys
// skipped) or an array of its values in field order; every value must have exactly its field's type.
// Each reader returns false on a violation and leaves the default in place for a missing value.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

class RecordFields {
 public:
  // Gives nothing when the value is neither an object nor an array, or the array is longer than the fields.
  static std::optional<RecordFields> open(const nlohmann::ordered_json& value,
                                          std::initializer_list<std::string_view> names);
  // The value of the field at this position, or nullptr when it is missing.
  const nlohmann::ordered_json* operator[](size_t field) const { return values_[field]; }
  bool all_present() const;

 private:
  std::vector<const nlohmann::ordered_json*> values_;
};

bool read_field(const nlohmann::ordered_json* value, std::string& out);
bool read_field(const nlohmann::ordered_json* value, bool& out);
bool read_field(const nlohmann::ordered_json* value, double& out);  // any JSON number

// A JSON integer (no fraction or exponent) that fits the type.
template <std::integral T>
bool read_field(const nlohmann::ordered_json* value, T& out) {
  if (!value) return true;
  if (value->is_number_unsigned()) {
    const auto n = value->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(n);
    return true;
  }
  if (value->is_number_integer()) {
    const auto n = value->get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
    } else {
      if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          n > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return false;
    }
    out = static_cast<T>(n);
    return true;
  }
  return false;
}

// A JSON array (never null) whose every element reads with `read_element`.
template <typename T, typename ReadElement>
bool read_list(const nlohmann::ordered_json* value, std::vector<T>& out, ReadElement read_element) {
  if (!value) return true;
  if (!value->is_array()) return false;
  std::vector<T> items;
  items.reserve(value->size());
  for (const auto& element : *value) {
    T item{};
    if (!read_element(element, item)) return false;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return true;
}

template <typename T>
bool read_field(const nlohmann::ordered_json* value, std::vector<T>& out) {
  return read_list(value, out, [](const nlohmann::ordered_json& element, T& item) { return read_field(&element, item); });
}

// A value that may be missing: it stays unset then.
template <typename T>
bool read_field(const nlohmann::ordered_json* value, std::optional<T>& out) {
  if (!value) return true;
  T read{};
  if (!read_field(value, read)) return false;
  out = read;
  return true;
}

// A JSON text with the record reader's rules; parse failures and trailing bytes give nothing.
std::optional<nlohmann::ordered_json> parse_record_text(std::string_view text);

}  // namespace qv
