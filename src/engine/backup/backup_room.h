#pragma once
// The room a backup needs on its drive: what it copies, and some room kept free beyond that. The
// backup decides by it whether to delete older copies and whether to start; the estimate whether a
// plan fits. One rule for both, so the estimate never says "fits" where the backup refuses.
#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint64_t kBackupKeptFree = 512ull * 1024 * 1024;

enum class BackupRoom {
  fits,                       // the drive has the room now
  fits_once_older_copies_go,  // deleting the oldest sets of older copies makes it
  too_small,                  // not even with every older copy gone
};

// `older_copies`: the bytes the backup may delete from "Older copies" to make room.
BackupRoom backup_room(uint64_t to_copy, uint64_t free, uint64_t older_copies = 0);

// What is free beyond the room the backup needs; 0 when it lacks room.
uint64_t backup_room_to_spare(uint64_t to_copy, uint64_t free);

// "It needs about 79 MB more: 800 MB to copy and 537 MB kept free, while the drive has 1.26 GB free."
std::string backup_room_shortfall(uint64_t to_copy, uint64_t free);

}  // namespace qv
