#pragma once
// A catalogue goes to the main program in pieces of bounded size: one event line never grows with
// the number of files, so a phone with a million of them still reaches the program whole.
//
//   for (CatalogPiece& piece : catalog_pieces(std::move(entries))) ... one event line per piece ...
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

// The most bytes of written-out entries that one piece holds. An entry larger than this on its
// own goes alone, so a line is never larger than this or its one entry.
inline constexpr std::size_t kMaxCatalogPieceBytes = 1 << 20;

struct CatalogPiece {
  std::size_t at = 0;  // the position of its first entry in the whole catalogue
  nlohmann::json files = nlohmann::json::array();
};

// The entries (a JSON array) cut in order into pieces of at most `max_bytes` of written-out
// entries each; one empty piece for an empty catalogue.
std::vector<CatalogPiece> catalog_pieces(nlohmann::json entries, std::size_t max_bytes = kMaxCatalogPieceBytes);

}  // namespace qv
