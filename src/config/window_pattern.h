#pragma once
// A wildcard pattern over window and web-view labels: '*' matches any run of characters, '?' any
// one character, everything else itself (letter case included). Compiled once, matched often.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class WindowPattern {
 public:
  explicit WindowPattern(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  enum class Kind { literal, any_run, any_one };
  struct Piece {
    Kind kind;
    std::string literal;
  };
  std::string text_;
  std::vector<Piece> pieces_;

  bool match_from(size_t piece, std::string_view rest) const;
};

}  // namespace qv
