#pragma once
// Where the files a copy took from one catalogue are in the phone's newest catalogue. The helper
// reads the index of a "get" against the catalogue it sent last, and a phone sends a new one after
// it locks and unlocks, so a file is asked for by its index there, never by an old position; and
// a saved file is kept only when the catalogue the helper read it by surely named it.
//
//   CatalogFollower follower(id, stamp);                 // the catalogue the copy took
//   auto place = follower.place_of(file);                // before the "get"
//   ... download by std::get<CatalogPlace>(place).index ...
//   if (auto doubt = follower.check_answer(file, place)) ...  // after a "got" that saved it
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "phone/helper_link.h"
#include "phone/phone_media.h"

namespace qv {

// Where one file was asked for: its index and the catalogue that index was read in.
struct CatalogPlace {
  uint64_t index = 0;
  uint64_t stamp = 0;
};

class CatalogFollower {
 public:
  // `stamp` is the catalogue the copy's files come from (HelperDevice::catalog_stamp).
  CatalogFollower(std::string helper_id, uint64_t stamp);

  // The file's place in the phone's newest catalogue, or the error text for the file: it is gone
  // from the phone, changed on it, or cannot be told apart from another file any more.
  std::variant<CatalogPlace, std::string> place_of(const PhoneFile& file);

  // After the helper saved what was asked for at `asked`: nothing when every catalogue it can have
  // read the index in names this file there, else the error text for the file.
  std::optional<std::string> check_answer(const PhoneFile& file, const CatalogPlace& asked);

 private:
  // Takes the phone's newest catalogue when it is not the one held; false when the phone is gone.
  bool follow();
  const CatalogEntry* entry_at(uint64_t index) const;

  std::string helper_id_;
  uint64_t taken_stamp_;
  uint64_t stamp_;               // the catalogue held in `current_`; the taken one at first
  uint64_t previous_stamp_ = 0;  // the phone's catalogue before it
  std::vector<CatalogEntry> current_;
  std::unordered_multimap<std::string, size_t> by_path_;  // positions in current_
};

}  // namespace qv
