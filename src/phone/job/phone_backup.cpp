/*
 * Connects the phone code to the backup engine by filling its table of hooks, so the engine
 * reaches the phones through these calls alone.
 */
#include "phone/job/phone_backup.h"

#include "engine/backup/phone_step.h"
#include "phone/helper/connected_phones.h"
#include "phone/helper/helper_link.h"
#include "phone/copy/phone_copy.h"
#include "phone/job/phone_job.h"

namespace qv {

void install_phone_backup() {
  PhoneBackupHooks hooks;
  hooks.connected_phones = [] { return connected_phones(); };
  hooks.copy_phone_into_backup = [](const std::filesystem::path& backup_folder, const PhoneSetting& setting,
                                    const ConnectedPhone& phone, const SharedProgress& progress) {
    return copy_phone_into_backup(backup_folder, setting, phone, progress);
  };
  hooks.phone_ready = [](const std::string& helper_id) { return phone_ready(helper_id); };
  // The lambda leaves out the thread starter and the copy limits, which a bare pointer to the
  // function could not do.
  hooks.start_phone_job = [](const SharedJob& job, const SharedProgress& progress, const std::string& key) {
    return start_phone_job(job, progress, key);
  };
  set_phone_backup_hooks(std::move(hooks));
}

}  // namespace qv
