#pragma once
// Event lines: one compact JSON object and one line feed, written whole to a descriptor.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

// The line for one event, or none when it cannot be serialised. Invalid UTF-8 in a text becomes U+FFFD.
std::optional<std::string> event_line(const nlohmann::json& event);
// Writes all of the bytes, going on after interrupted and partial writes; gives up on any other error.
bool write_all(int fd, std::string_view bytes);

}  // namespace qv
