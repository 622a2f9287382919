#pragma once
// Standard base64 (alphabet A-Z a-z 0-9 + /, padded with "=").
#include <optional>
#include <string>
#include <string_view>

#include "iphone/bytes.h"

namespace qv {

std::string base64_encode(const std::uint8_t* data, std::size_t size);
inline std::string base64_encode(const Bytes& bytes) { return base64_encode(bytes.data(), bytes.size()); }
// Decodes padded base64; ASCII white space is skipped. None for any other stray character or bad padding.
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace qv
