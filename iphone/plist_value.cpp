#include "iphone/plist_value.h"

#include <algorithm>

namespace qv {

PlistDict& PlistDict::set(std::string key, PlistValue value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return *this;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
  return *this;
}

const PlistValue* PlistDict::find(std::string_view key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

namespace {
template <class T>
const T* find_typed(const PlistDict& dict, std::string_view key) {
  const PlistValue* value = dict.find(key);
  return value != nullptr ? value->get_if<T>() : nullptr;
}
}  // namespace

const std::string* PlistDict::find_string(std::string_view key) const { return find_typed<std::string>(*this, key); }
const std::int64_t* PlistDict::find_integer(std::string_view key) const { return find_typed<std::int64_t>(*this, key); }
const bool* PlistDict::find_bool(std::string_view key) const { return find_typed<bool>(*this, key); }
const Bytes* PlistDict::find_data(std::string_view key) const { return find_typed<Bytes>(*this, key); }
const PlistDict* PlistDict::find_dict(std::string_view key) const { return find_typed<PlistDict>(*this, key); }
const PlistArray* PlistDict::find_array(std::string_view key) const { return find_typed<PlistArray>(*this, key); }

bool PlistDict::operator==(const PlistDict& other) const { return entries_ == other.entries_; }

}  // namespace qv
