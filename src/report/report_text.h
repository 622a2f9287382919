#pragma once
// How the report writes counts, days, months and folder keys.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// 1234567 gives "1,234,567".
std::string with_commas(uint64_t n);
// "1 file", "12 files", "1,234 files".
std::string files_text(uint64_t n);
// "Today", "Yesterday", "March 5" this year or "March 5, 2024" another year, by the local date of
// `now`. Empty when t is not after 1970.
std::string day_text(int64_t t, int64_t now);
// "March 5 at 2:07 PM" in local time; empty when t is not after 1970.
std::string moment_text(int64_t t);
// "2024-03" gives "March 2024"; text that is not a year and a month 1 to 12 comes back unchanged.
std::string month_text(std::string_view s);

// The path as text with "\" for "/", no trailing "\", lower-cased: "/Users/Ann/" gives "\users\ann".
std::string folder_key(std::string_view path);
// True when `key` is `outer` or lies inside it (both are folder keys).
bool key_within(std::string_view key, std::string_view outer);
// True when the path is one of the folders or lies inside one of them where the scan copies it, as
// its text says or, reached through a link or under other capitals, as what it is.
bool is_in_sources(const std::vector<std::filesystem::path>& folders, std::string_view path);

}  // namespace qv
