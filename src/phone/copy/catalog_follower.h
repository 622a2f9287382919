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

#include "phone/helper/helper_link.h"
#include "phone/copy/phone_media.h"

namespace qv {

// Where one file was asked for: its index and the catalogue that index was read in.
struct CatalogPlace {
  uint64_t index = 0;
  uint64_t stamp = 0;
};

// Why a file cannot be asked for, or what was saved for it cannot be kept.
struct CatalogMiss {
  enum class Why {
    phone_gone,        // the helper no longer reports the phone
    list_unknown,      // a line of the helper could not be read: its list is not known
    list_too_long,     // the phone listed more files than any phone holds: its list is not known
    not_sharing,       // the newest list is that of a phone waiting for the user's OK: the file waits
    changed_on_phone,  // deleted from the phone, or changed on it, since the copy began
    in_doubt,          // it cannot be told apart from another file, or what came may be another
  };
  Why why;
  std::string text;  // the error text for the file
};

class CatalogFollower {
 public:
  // `stamp` is the catalogue the copy's files come from (HelperDevice::catalog_stamp).
  CatalogFollower(std::string helper_id, uint64_t stamp);

  // The file's place in the phone's newest catalogue, or why it has none now.
  std::variant<CatalogPlace, CatalogMiss> place_of(const PhoneFile& file);

  // After the helper saved what was asked for at `asked`: nothing when every catalogue it can have
  // read the index in names this file there, else why it is not kept.
  std::optional<CatalogMiss> check_answer(const PhoneFile& file, const CatalogPlace& asked);

  // After the helper refused what was asked for at `asked`: when the phone listed its files anew
  // since, the helper may have read the index in the new list, so the refusal may not be the
  // phone's own; then why the file failed.
  std::optional<CatalogMiss> check_refusal(const CatalogPlace& asked);

 private:
  // What the phone's newest catalogue is; takes its entries when they are not the ones held.
  enum class Newest { files, not_sharing, unknown, gone };
  Newest follow();
  const CatalogEntry* entry_at(uint64_t index) const;

  std::string helper_id_;
  uint64_t taken_stamp_;
  uint64_t stamp_;                        // the phone's newest catalogue; the taken one at first
  uint64_t previous_stamp_ = 0;           // the phone's catalogue before it
  uint64_t listed_ = 0;                   // elements of the helper's own list in the newest one
  CatalogLoss loss_ = CatalogLoss::none;  // why the newest one is not known
  uint64_t held_stamp_;                   // the catalogue whose entries `current_` holds
  std::vector<CatalogEntry> current_;
  std::unordered_multimap<std::string, size_t> by_path_;  // positions in current_
};

}  // namespace qv
