/*
 * Lower-cases the text first, then walks it one code point at a time, so white space of several
 * bytes also separates words.
 */
#include "engine/find/search_words.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/fold_case.h"

namespace qv {

std::vector<std::string> search_words(std::string_view text) {
  const std::string lower = lower_text(text);
  std::vector<std::string> words;
  std::string word;
  const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
  const int32_t length = static_cast<int32_t>(lower.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // Malformed bytes give a negative c and stay in the word, copied as they stand.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(lower, static_cast<size_t>(start), static_cast<size_t>(at - start));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace qv
