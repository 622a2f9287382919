/*
 * Cuts a catalogue into pieces by measuring each entry as it will be written and starting a new
 * piece when the next would pass the limit.
 */
#include "helper/catalog_pieces.h"

#include <string>

namespace qv {

std::vector<CatalogPiece> catalog_pieces(nlohmann::json entries, std::size_t max_bytes) {
  std::vector<CatalogPiece> pieces(1);
  std::size_t bytes = 0;
  std::size_t position = 0;
  for (nlohmann::json& entry : entries) {
    // As the line will write it, with the comma before it.
    const std::size_t size = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() + 1;
    // The emptiness test lets an oversized entry into a fresh piece. With a limit of 100, sizes
    // 60, 50 and 120 give three pieces, at 0, 1 and 2.
    if (!pieces.back().files.empty() && bytes + size > max_bytes) {
      pieces.push_back(CatalogPiece{position, nlohmann::json::array()});
      bytes = 0;
    }
    pieces.back().files.push_back(std::move(entry));
    bytes += size;
    ++position;
  }
  return pieces;
}

}  // namespace qv
