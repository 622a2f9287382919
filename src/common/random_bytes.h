#pragma once
// Bytes from the system's random source, for keys and ids that must not be guessed or repeat.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// Fills the bytes. Throws std::runtime_error when the system has no random source.
void fill_random(uint8_t* bytes, size_t count);

// `count` random bytes as lower-case hexadecimal (two characters a byte).
std::string random_hex(size_t count);

}  // namespace qv
