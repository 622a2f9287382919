#pragma once
// The words of a search typed by the user.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The text lower-cased and split at every run of Unicode white space; no empty words.
std::vector<std::string> search_words(std::string_view text);

}  // namespace qv
