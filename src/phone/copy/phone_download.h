#pragma once
// One file asked of the camera helper: a "get" line, then its "bytes" events and the one "got"
// that answers it, through the helper link's download slot.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace qv {

inline constexpr auto kFileEventWait = std::chrono::seconds(120);
// The error of a file whose events stopped coming for a whole wait.
inline constexpr const char* kPhoneStoppedSendingText = "the phone stopped sending the file";

struct PhoneDownload {
  std::string helper_id;
  uint64_t index = 0;             // the catalogue index of the file
  std::filesystem::path folder;   // where the helper saves it
  std::string part_name;          // under this name
  uint64_t size = 0;              // the catalogue's size, for the progress
};

// The "get" line for the download, or nothing when one of its fields cannot travel in the line
// protocol (a TAB, CR or LF, a folder that is not UTF-8, a line beyond the helper's limit).
std::optional<std::string> get_line(const PhoneDownload& download);

// Why a file did not come.
struct DownloadFailure {
  std::string error;  // the text for the file's line
  bool gone_from_phone = false;  // the helper says the phone no longer has the file as listed
};

// The line of a file the phone lost (deleted or changed) after it listed it.
inline constexpr const char* kGoneFromPhoneText = "it was deleted or changed on the phone during the copy";

// Asks for the file and waits up to `event_wait` for each of its events, moving the progress with
// every "bytes". Gives nothing when the helper saved the file under the part name, else why not.
// A "got" that names another file, or names none while a late answer to an earlier file may still
// come, is passed over. A line of the helper that could not be read ends the wait at once with
// kHelperLineUnreadableText.
std::optional<DownloadFailure> download_phone_file(const PhoneDownload& download, const SharedProgress& progress,
                                                   std::chrono::milliseconds event_wait = kFileEventWait);

}  // namespace qv
