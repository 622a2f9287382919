/*
 * Keeps a dictionary as a vector of entries in insertion order, with a map from each key to its
 * index there. Look-ups go through the map, and the typed ones add a type test. Entries are never
 * removed or reordered singly, so a stored index stays right.
 */
#include "iphone/plist_value.h"

namespace qv {

PlistDict::PlistDict() = default;
PlistDict::PlistDict(const PlistDict&) = default;
PlistDict::PlistDict(PlistDict&&) noexcept = default;
PlistDict& PlistDict::operator=(const PlistDict&) = default;
PlistDict& PlistDict::operator=(PlistDict&&) noexcept = default;
PlistDict::~PlistDict() = default;

PlistDict& PlistDict::set(std::string key, PlistValue value) {
  if (const auto place = places_.find(key); place != places_.end()) {
    entries_[place->second].second = std::move(value);
    return *this;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  try {
    // The key was moved into the entry above, so the map copies it from there; the third key gets
    // place 2.
    places_.emplace(entries_.back().first, entries_.size() - 1);
  } catch (...) {
    entries_.pop_back();  // the two stay in step when memory runs out
    throw;
  }
  return *this;
}

const PlistValue* PlistDict::find(std::string_view key) const {
  const auto place = places_.find(key);
  return place == places_.end() ? nullptr : &entries_[place->second].second;
}

namespace {
// Null means either no such key or another type; no value is converted.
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

// Order counts: the same pairs inserted in another order compare unequal.
bool PlistDict::operator==(const PlistDict& other) const { return entries_ == other.entries_; }

}  // namespace qv
