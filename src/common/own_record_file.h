#pragma once
// Small record files of ours that a drive may hold anything in place of: read without following a
// link, without waiting and only up to a bound, and known by their name also as a drive that
// ignores case spells it, or as the temporary file they are written to first.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The bytes of a small regular file: nothing for anything else (a link, a folder, a pipe), or for a
// file of more than max_bytes.
std::optional<std::string> read_small_file(const std::filesystem::path& path, size_t max_bytes);

// True for a record's own name, or the temporary file write_file_atomic or write_file_new leaves
// beside it while it writes, compared without regard to ASCII case.
bool is_record_or_its_temp_name(std::string_view name, std::string_view record);

}  // namespace qv
