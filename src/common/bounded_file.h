#pragma once
// Reading a file that anyone may have put in place: only a regular file, never through a link, and
// never more than a bound, whatever it holds.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// The file's bytes; nothing when it is not a regular file, is reached through a link, cannot be
// read or holds more than `most` bytes.
std::optional<std::string> read_bounded_file(const std::filesystem::path& path, size_t most);

}  // namespace qv
