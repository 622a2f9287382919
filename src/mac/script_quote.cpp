/*
 * Builds both kinds of literal with one helper that escapes and wraps the text in a single pass.
 */
#include "mac/script_quote.h"

namespace qv {

namespace {

std::string double_quoted_literal(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (char c : text) {
    // The backslash needs escaping too: otherwise text ending in one would swallow the closing
    // quote.
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace

std::string applescript_quote(std::string_view text) { return double_quoted_literal(text); }

std::string shell_quote(std::string_view text) { return double_quoted_literal(text); }

}  // namespace qv
