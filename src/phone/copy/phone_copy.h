#pragma once
// Copies the photos and videos of one phone into its own folder of the backup, one file at a time
// through the camera helper. A file already there with the same size is kept; an older copy that
// differs is renamed "{} (before {date}){ext}"; a file downloads as "{name}.part" and is renamed
// into place once the helper has saved it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "app/settings.h"
#include "engine/backup_folder/anchor.h"
#include "engine/backup/phone_step.h"
#include "phone/copy/phone_download.h"

namespace qv {

// How long the copy waits; tests shorten them.
struct PhoneCopyLimits {
  std::chrono::milliseconds catalog_wait{60000};  // for a catalogue with entries
  std::chrono::milliseconds catalog_poll{1000};
  std::chrono::milliseconds file_event_wait{kFileEventWait};
  // After a last file the phone refused: how long a removal that may follow is waited for.
  std::chrono::milliseconds unplug_settle{1000};
};

inline constexpr uint64_t kPhoneRoomMargin = 268435456;  // 256 MiB
inline constexpr size_t kMaxPhoneErrorLines = 50;

// The phone's folder: backup/"Phones"/(the setting's folder, or its cleaned name, or "Phone").
std::filesystem::path phone_folder_of(const std::filesystem::path& backup_folder, const PhoneSetting& setting);

// The copy itself, into the phone folder with `free` bytes free on its drive. With the anchor of
// the backup folder, a drive that went away ends it with the file backup's sentence, and no folder
// is made where the drive was.
PhoneRun copy_phone_photos(const ConnectedPhone& phone, const SharedProgress& progress,
                           const std::filesystem::path& phone_folder, uint64_t free,
                           const PhoneCopyLimits& limits = {}, const BackupFolderAnchor* backup = nullptr);

// The entry point of the phone job and the backup job: works out the phone folder and the free
// space, runs the copy and records it in the phone's setting. Every failure is in the run's problem.
PhoneRun copy_phone_into_backup(const std::filesystem::path& backup_folder, const PhoneSetting& setting,
                                const ConnectedPhone& phone, const SharedProgress& progress,
                                const PhoneCopyLimits& limits = {});

PhoneRun clone_phone_run(const PhoneRun& run);

// What the user should do on the phone, ending the copy's messages.
std::string phone_copy_hint(const ConnectedPhone& phone);

}  // namespace qv
