#pragma once
// File times and listings for the engine's tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// Sets the modification time to Unix milliseconds.
void set_mtime_ms(const std::filesystem::path& path, int64_t unix_ms);
// The modification time in Unix milliseconds; -1 when it cannot be read.
int64_t mtime_ms(const std::filesystem::path& path);
// Every entry below the folder that is not a folder, as "/"-joined rels, sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);

}  // namespace qv::test
