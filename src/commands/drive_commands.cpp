/*
 * Turns the drive list into JSON and ejects the backup drive, whose root comes from the settings
 * loaded at each call, not from the page.
 */
#include "commands/drive_commands.h"

#include "app/settings.h"
#include "mac/drives.h"
#include "mac/eject.h"

namespace qv {

nlohmann::ordered_json drives_answer() {
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const Drive& drive : list_drives()) answer.push_back(drive_json(drive));
  return answer;
}

Outcome eject_now() {
  Settings settings = load_settings();
  if (!settings.dest) return Outcome::refusal("No backup drive is picked.");
  return Outcome::answer(eject_drive(settings.dest->root));
}

}  // namespace qv
