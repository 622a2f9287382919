#pragma once
#include <cstdint>
#include <string>

namespace qv {

// A byte count as short text in decimal units, the page's own rule, so that a figure the program
// writes into a message reads the same as the page's beside it: "0 bytes" for none, "999 KB",
// "1 MB", "1.2 GB", "12 GB", "1.23 TB"; halves round up.
std::string format_bytes(uint64_t n);

}  // namespace qv
