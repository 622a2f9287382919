#pragma once
// Byte counts and how they read, for both the program's messages and the page's figures: the two
// must never name the same bytes in two ways. Every count fits a double exactly.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

inline const std::vector<std::pair<uint64_t, std::string>> kByteTexts{
    {0, "0 bytes"},
    {1, "1 KB"},
    {499, "1 KB"},
    {999'400, "999 KB"},
    {999'500, "1000 KB"},
    {1'000'000, "1 MB"},
    {2'500'000, "3 MB"},
    {999'999'999, "1000 MB"},
    {1'000'000'000, "1.0 GB"},
    {1'150'000'000, "1.2 GB"},
    {1'234'567'890, "1.2 GB"},
    {9'990'000'000, "10.0 GB"},
    {10'000'000'000, "10 GB"},
    {12'345'678'901, "12 GB"},
    {999'999'999'999, "1000 GB"},
    {1'000'000'000'000, "1.00 TB"},
    {1'005'000'000'000, "1.01 TB"},
    {1'234'567'890'123, "1.23 TB"},
};

}  // namespace qv::test
