/*
 * Words the message for a backup that does not fit, with settings loaded anew at each call to find
 * the drive's label.
 */
#include "phone/copy/phone_room.h"

#include "app/room_shortfall.h"
#include "app/settings.h"
#include "common/path_components.h"
#include "engine/backup_folder/destination.h"
#include "phone/copy/phone_copy.h"

namespace qv {
namespace {

std::string drive_name_of(const std::filesystem::path& phone_folder) {
  const Settings settings = load_settings();
  const auto& dest = settings.dest;
  // The label is used just when the phone folder lies inside the configured destination; otherwise
  // the message could name a drive that this copy does not write to.
  if (dest && !dest->label.empty() && within_components(phone_folder, backup_folder_path(*dest))) return dest->label;
  return "The backup drive";
}

}  // namespace

std::string phone_room_problem(const std::string& phone_name, const std::filesystem::path& phone_folder,
                               uint64_t to_copy, uint64_t free) {
  return drive_name_of(phone_folder) + " does not have room for the new photos on " + phone_name + ". " +
         room_shortfall_text(to_copy, kPhoneRoomMargin, free) +
         " Make room on it or use a bigger drive, then back up again.";
}

}  // namespace qv
