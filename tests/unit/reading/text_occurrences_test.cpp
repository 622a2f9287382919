#include "engine/find/text_occurrences.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Every start of `word` in `text` at or after each position `go_on` answers, found one by one.
std::vector<size_t> plainly(const std::string& text, const std::string& word, size_t skip) {
  std::vector<size_t> out;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + skip)) out.push_back(at);
  return out;
}

// Texts of every length across a few blocks, made of few letters so words recur at every offset,
// and words whose first and last letters occur often without the middle.
TEST(TextOccurrences, FindsWhatAPlainSearchFinds) {
  const std::vector<std::string> words = {"a", "b", "ab", "aa", "aba", "abca", "aab", "abcab", "cbacbacbacbacbacbaa",
                                          "abcabcabcabcabcabcab"};
  for (size_t length = 0; length <= 80; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back("abcaab"[(i * 7 + i / 5) % 6]);
    for (const std::string& word : words) {
      for (size_t skip : {size_t{1}, word.size(), size_t{9}}) {
        std::vector<size_t> found;
        for_each_occurrence(text, word, [&](size_t at) {
          found.push_back(at);
          return at + skip;
        });
        EXPECT_EQ(found, plainly(text, word, skip)) << text << " / " << word << " / " << skip;
      }
    }
  }
}

}  // namespace
}  // namespace qv
