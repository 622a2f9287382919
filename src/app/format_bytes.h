#pragma once
#include <cstdint>
#include <string>

namespace qv {

// A byte count as short text in decimal units for messages: "0 bytes" for none, else "1 MB" at least,
// "1.2 GB", "12 GB", "1.23 TB".
std::string format_bytes(uint64_t n);

}  // namespace qv
