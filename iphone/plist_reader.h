#pragma once
// Reads a property list in the XML or the binary form (told apart by the binary signature "bplist00").
#include <cstdint>
#include <optional>
#include <string>

#include "iphone/plist_value.h"

namespace qv {

struct PlistReadResult {
  std::optional<PlistValue> value;
  std::string error;  // the reader's reason when there is no value
};

PlistReadResult read_plist(const std::uint8_t* data, std::size_t size);
inline PlistReadResult read_plist(const Bytes& bytes) { return read_plist(bytes.data(), bytes.size()); }

// Deepest nesting of arrays and dictionaries either reader accepts.
inline constexpr int kPlistMaxDepth = 256;

PlistReadResult read_plist_xml(const std::uint8_t* data, std::size_t size);
PlistReadResult read_plist_binary(const std::uint8_t* data, std::size_t size);

}  // namespace qv
