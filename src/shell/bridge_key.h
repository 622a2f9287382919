#pragma once
// The per-run key of the script bridge: 16 random bytes written as 20 Z85 characters. Every
// message from the page must carry it; a message with another key is dropped unanswered.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Z85 text of bytes whose count is a multiple of 4 (5 characters per 4 bytes).
std::string z85_encode(const uint8_t* bytes, size_t count);

// A new key from the system's random source. Throws std::runtime_error when none is available.
std::string new_bridge_key();

// Compares without an early exit, so the time taken tells nothing about the key.
bool same_key(std::string_view expected, std::string_view given);

}  // namespace qv
