/*
 * Adds the kept-free reserve to the bytes to copy and compares that one sum with the free space,
 * so the verdict and the spare room agree.
 */
#include "engine/backup/backup_room.h"

#include "app/room_shortfall.h"

namespace qv {

namespace {

uint64_t room_needed(uint64_t to_copy) { return to_copy + kBackupKeptFree; }

}  // namespace

BackupRoom backup_room(uint64_t to_copy, uint64_t free, uint64_t older_copies) {
  const uint64_t need = room_needed(to_copy);
  if (need <= free) return BackupRoom::fits;
  if (need <= free + older_copies) return BackupRoom::fits_once_older_copies_go;
  return BackupRoom::too_small;
}

uint64_t backup_room_to_spare(uint64_t to_copy, uint64_t free) {
  const uint64_t need = room_needed(to_copy);
  // Unsigned subtraction would wrap to a huge number if the need exceeded the free space.
  return free > need ? free - need : 0;
}

std::string backup_room_shortfall(uint64_t to_copy, uint64_t free) {
  return room_shortfall_text(to_copy, kBackupKeptFree, free);
}

}  // namespace qv
