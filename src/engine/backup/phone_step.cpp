#include "engine/backup/phone_step.h"

#include "common/hook_slot.h"

namespace qv {
namespace {

HookSlot<PhoneBackupHooks> installed;

}  // namespace

void set_phone_backup_hooks(PhoneBackupHooks hooks) { installed.set(std::move(hooks)); }

PhoneBackupHooks phone_backup_hooks() {
  PhoneBackupHooks hooks = installed.get();
  // Calling an empty std::function throws; the defaults go into the local hooks, not the slot.
  if (!hooks.connected_phones) hooks.connected_phones = [] { return std::vector<ConnectedPhone>{}; };
  if (!hooks.phone_ready) hooks.phone_ready = [](const std::string&) { return false; };
  if (!hooks.start_phone_job) {
    hooks.start_phone_job = [](const SharedJob&, const SharedProgress&, const std::string&) {
      return std::optional<std::string>("Phone copies are not available yet.");
    };
  }
  return hooks;
}

}  // namespace qv
