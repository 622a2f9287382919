/*
 * Picks the reader by signature; anything else, input under eight bytes included, goes to XML.
 */
#include "iphone/plist_reader.h"

#include <cstring>

namespace qv {

PlistReadResult read_plist(const std::uint8_t* data, std::size_t size) {
  if (size >= 8 && std::memcmp(data, "bplist00", 8) == 0) return read_plist_binary(data, size);
  return read_plist_xml(data, size);
}

}  // namespace qv
