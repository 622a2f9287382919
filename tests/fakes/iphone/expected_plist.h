#pragma once
// The XML documents a request must be, spelled out by hand for byte-exact checks.
#include <cstdint>
#include <string>

namespace qv::test {

// The document of one top-level dictionary whose entry lines are given.
std::string expected_dict_document(const std::string& entry_lines);
// One dictionary entry at the first level of indent.
std::string expected_string_entry(const std::string& key, const std::string& value);
std::string expected_integer_entry(const std::string& key, std::int64_t value);

}  // namespace qv::test
