/*
 * Compiles a label pattern into literal and wildcard pieces, then matches them recursively, each
 * piece taking the front of the label and handing on the rest. Pieces and label must run out
 * together, so an empty pattern matches only an empty label.
 */
#include "config/window_pattern.h"

namespace qv {

WindowPattern::WindowPattern(std::string_view text) : text_(text) {
  for (char c : text) {
    if (c == '*') {
      // Merging "**" into one run keeps the meaning and spares match_from nested retries.
      if (pieces_.empty() || pieces_.back().kind != Kind::any_run) pieces_.push_back({Kind::any_run, {}});
    } else if (c == '?') {
      pieces_.push_back({Kind::any_one, {}});
    } else {
      if (pieces_.empty() || pieces_.back().kind != Kind::literal) pieces_.push_back({Kind::literal, {}});
      pieces_.back().literal += c;
    }
  }
}

bool WindowPattern::matches(std::string_view label) const { return match_from(0, label); }

bool WindowPattern::match_from(size_t piece, std::string_view rest) const {
  if (piece == pieces_.size()) return rest.empty();
  const Piece& p = pieces_[piece];
  switch (p.kind) {
    case Kind::literal:
      return rest.starts_with(p.literal) && match_from(piece + 1, rest.substr(p.literal.size()));
    case Kind::any_one:
      return !rest.empty() && match_from(piece + 1, rest.substr(1));
    case Kind::any_run:
      // Skipping starts at zero, so "main*" also matches "main".
      for (size_t skip = 0; skip <= rest.size(); ++skip)
        if (match_from(piece + 1, rest.substr(skip))) return true;
      return false;
  }
  return false;
}

}  // namespace qv
