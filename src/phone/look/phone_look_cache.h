#pragma once
// The last look at each phone since the program started, by phone key, with what its backup folder
// held then. A later look replaces an entry; none is ever removed.
#include <cstdint>
#include <optional>
#include <string>

#include "phone/copy/phone_media.h"

namespace qv {

struct PhoneLookEntry {
  PhoneLook look;
  uint64_t on_drive_files = 0;
  uint64_t on_drive_bytes = 0;
};

void store_phone_look(const std::string& key, PhoneLookEntry entry);
std::optional<PhoneLookEntry> stored_phone_look(const std::string& key);

}  // namespace qv
