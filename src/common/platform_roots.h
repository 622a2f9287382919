#pragma once
// The places on the computer that the program uses. Production defaults are a Mac's;
// QV_* environment variables move a root for this machine and for tests (see README).
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qv {

// HOME when set and not empty, else the home folder of the current user's password entry.
std::optional<std::filesystem::path> home_folder();
// home_folder(), or "/Users/Shared" when there is none.
std::filesystem::path home_folder_or_shared();
// home + "Library/Application Support" ("." without a home folder).
std::filesystem::path application_support_folder();
// The application data folder: application_support_folder() / "Quorvale Backup", or QV_APP_DATA_DIR.
std::filesystem::path app_data_folder();
// home_folder_or_shared() + "Desktop".
std::filesystem::path desktop_folder();
// home_folder_or_shared()/"Library"/"Mobile Documents"/"com~apple~CloudDocs".
std::filesystem::path icloud_drive_folder();
// "/Volumes", or QV_VOLUMES_DIR.
std::filesystem::path volumes_root();
// Folders on the computer's own disk: "/" and, where the system keeps it apart, the Mac's data
// volume; or the one folder QV_SYSTEM_VOLUME_DIR names.
std::vector<std::filesystem::path> system_volume_folders();
// "/Applications", or QV_APPLICATIONS_DIR.
std::filesystem::path applications_root();
// "/var/run/usbmuxd", or QV_USBMUXD_SOCKET.
std::filesystem::path usbmuxd_socket_path();
// The camera helper: "qv-phone" beside the running program, or QV_HELPER_PATH.
std::filesystem::path helper_program_path();
// QV_HELPER_PATH when it is set: then the helper is looked for there and nowhere else.
std::optional<std::filesystem::path> helper_path_override();
// The running program's own path (/proc/self/exe).
std::filesystem::path own_program_path();
// Where a system program given by its absolute Mac path really lives: QV_SYSTEM_ROOT + path.
std::filesystem::path system_program(std::string_view absolute_path);

}  // namespace qv
