/*
 * Folds only A to Z, whatever the locale, so the bytes of non-ASCII characters must match exactly.
 */
#include "common/ascii_case.h"

#include <algorithm>

namespace qv {
namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letter(char a, char b) { return lower_ascii(a) == lower_ascii(b); }

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Sizes are compared first, because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace qv
